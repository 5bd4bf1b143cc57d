// How a run computes its term: by doubling, with the kernel the count and
// the CPU choose (lurno's way) or with one named kernel; or term by term in
// the registers, the reference. lurno_with runs the last two, for the
// tests and the benchmarks.
#pragma once

#include "doubling.h"

namespace lurno {

struct arithmetic {
    enum { for_count, one_kernel, term_by_term } way;
    const kernel* squares; // for one_kernel
};
constexpr arithmetic lurnos_way{arithmetic::for_count, nullptr};

// Writes t(n), 1 <= n <= max_count, as write_term does, and returns its length.
std::int32_t compute_term(std::int32_t n, const arithmetic& how, workspace& space);

// The kernel lurno's way takes for the count n, 1 <= n <= max_count: the
// definition below the count from which a faster kernel saves more than
// asking the CPU costs (docs/speed.md), with no cpuid; from it, the fastest
// this CPU runs, asked once.
constexpr std::int32_t cpu_check_from = 31000;
const kernel& kernel_for(std::int32_t n);

// The way lurno_with names: "plain" (term by term) or a kernel's name.
// False for any other name.
bool arithmetic_named(const char* name, arithmetic& how);

} // namespace lurno
