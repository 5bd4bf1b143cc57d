// Squares of limb numbers: a kernel's schoolbook square below its
// threshold, Karatsuba's split above it.
#pragma once

#include "kernels.h"
#include "limb.h"

namespace lurno {

// The scratch limbs that square needs for a number of n limbs: what each
// level of Karatsuba's split keeps, and at the bottom the kernel's own.
constexpr std::int32_t square_scratch(std::int32_t n, std::int32_t threshold) {
    std::int32_t limbs = 0;
    for (; n >= threshold; n = (n + 1) / 2)
        limbs += n + 1 + 1; // |a1 - a0| squared, 2 ceil(n/2) <= n + 1 limbs, and a carry
    return limbs + basecase_scratch_limbs;
}

// How a square is taken: by which kernel, and from which length Karatsuba's
// split takes over (at least min_karatsuba_threshold).
struct squaring {
    square_kernel basecase;
    std::int32_t karatsuba_threshold;
};
constexpr std::int32_t min_karatsuba_threshold = 4;
// square_scratch sizes the workspace from min_karatsuba_threshold
// (doubling.h): a kernel split below it would take more scratch.
constexpr bool every_threshold_at_least_the_least() {
    for (const kernel& k : every_kernel)
        if (k.karatsuba_threshold < min_karatsuba_threshold)
            return false;
    return true;
}
static_assert(every_threshold_at_least_the_least(), "no kernel splits below the least threshold");

constexpr squaring squaring_by(const kernel& k) {
    return {k.square, k.karatsuba_threshold};
}

// A square as limb.h has it, with square_scratch(n, how.karatsuba_threshold)
// limbs of scratch.
void square(const limb* a, std::int32_t n, limb* r, limb* scratch, const squaring& how);

} // namespace lurno
