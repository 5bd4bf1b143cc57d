// Which of the x86-64 basecases this CPU runs: what the CPU has and what the
// operating system saves of its registers on a switch.
#pragma once

#include <cstdint>

namespace lurno {

// What the decision reads: the largest cpuid leaf, leaf 1's ecx, leaf 7's
// ebx, and XCR0, the register state the system saves (read only where leaf
// 1 says the system lets a program read it).
struct cpuid_words {
    std::uint32_t max_leaf;
    std::uint32_t leaf1_ecx;
    std::uint32_t leaf7_ebx;
    std::uint64_t xcr0;
};

struct x86_features {
    bool avx2;
    bool avx512; // F with DQ
};

// The decision alone, from the words: tested with a table of CPUs.
x86_features features_from(const cpuid_words& words);

// This CPU's, asked once: two cpuid leaves and xgetbv. The compiler's own
// check asks a dozen leaves as the program starts, and in a virtual machine
// each cpuid traps to the hypervisor: 1.6 us each on the machine of
// docs/speed.md.
const x86_features& this_cpu();

} // namespace lurno
