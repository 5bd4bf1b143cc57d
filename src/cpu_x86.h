// What an x86-64 CPU and its system let lurno run, built only where the
// build has kernels for such a CPU (CMakeLists.txt).
#pragma once

#include <cstdint>

namespace lurno {

// The largest cpuid leaf, leaf 1's ecx, leaf 7's ebx, and XCR0 (the state
// the system saves), as this_cpu() asks them with three cpuid, each a trap
// to the hypervisor in a virtual machine, and an xgetbv.
struct cpuid_words {
    std::uint32_t max_leaf, leaf1_ecx, leaf7_ebx;
    std::uint64_t xcr0;
};
cpuid_words this_cpu();

// Whether the CPU has every instruction the AVX2 kernel uses and the
// system saves every register it uses.
bool has_avx2(const cpuid_words& words);
bool cpu_has_avx2(); // of this CPU

} // namespace lurno
