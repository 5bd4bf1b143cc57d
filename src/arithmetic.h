// How a run computes its term, and the choice each build makes.
#pragma once

#include "doubling.h"

namespace lurno {

// By doubling, with the kernel chosen for the count or a named one (lurno_portable,
// the tests, the benchmarks); or term by term in the registers (lurno_plain).
struct arithmetic {
    enum { for_count, one_kernel, term_by_term } way;
    kernel squares; // for one_kernel
};

// Writes t(n), 1 <= n <= max_count, as write_term does, and returns its length.
std::int32_t compute_term(std::int32_t n, const arithmetic& how, workspace& space);

// What --version names: the kernel the largest count takes, or "plain".
const char* arithmetic_name(const arithmetic& how);

// for_count, or as LURNO_PORTABLE or LURNO_PLAIN ask (one copy per variant).
arithmetic build_arithmetic();

#if defined(LURNO_X86_KERNELS)
// The largest cpuid leaf, leaf 1's ecx, leaf 7's ebx, and XCR0 (the state
// the system saves), as this_cpu() asks them with three cpuid, each a trap
// to the hypervisor in a virtual machine, and an xgetbv.
struct cpuid_words {
    std::uint32_t max_leaf, leaf1_ecx, leaf7_ebx;
    std::uint64_t xcr0;
};
bool has_avx2(const cpuid_words& words);
cpuid_words this_cpu();
#endif

} // namespace lurno
