// The kernels for x86-64 CPUs with more than the baseline instructions, and
// the check of what this CPU and its system let run. Built only where the
// build targets x86-64 with GCC or clang, and not for the portable
// arithmetic alone (CMakeLists.txt); the kernels' table names them there.
#pragma once

#include "limb.h"

#include <cstdint>

namespace lurno {

// Compiled for AVX2 (-mavx2), to run only where cpu_has_avx2().
void square_avx2(const limb* a, std::int32_t n, limb* r, limb* scratch);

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
