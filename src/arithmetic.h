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

// The kernel lurno's way takes for the count n, 1 <= n <= max_count.
const kernel& kernel_for(std::int32_t n);

} // namespace lurno
