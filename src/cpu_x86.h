// Whether this x86-64 CPU runs the AVX2 kernel: what the CPU has and what
// the operating system saves of its registers on a switch.
#pragma once

#include <cstdint>

namespace lurno {

// The largest cpuid leaf, leaf 1's ecx, leaf 7's ebx, and XCR0, the
// register state the system saves (read where leaf 1 says a program may).
struct cpuid_words {
    std::uint32_t max_leaf, leaf1_ecx, leaf7_ebx;
    std::uint64_t xcr0;
};

// The decision alone, tested with a table of CPUs.
bool has_avx2(const cpuid_words& words);

// This CPU's: three cpuid and an xgetbv, each cpuid a trap to the
// hypervisor in a virtual machine (arithmetic.cpp asks only where it pays).
cpuid_words this_cpu();

} // namespace lurno
