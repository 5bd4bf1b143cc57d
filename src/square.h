// Squares of limb numbers: the instruction set's basecase below its
// threshold, Karatsuba's split above it.
#pragma once

#include "limb.h"

namespace lurno {

// The scratch limbs that square needs for a number of n limbs: what each
// level of Karatsuba's split keeps, and at the bottom the basecase's own.
constexpr std::int32_t square_scratch(std::int32_t n, std::int32_t threshold) {
    std::int32_t limbs = 0;
    for (; n >= threshold; n = (n + 1) / 2)
        limbs += n + 1 + 1; // |a1 - a0| squared, 2 ceil(n/2) <= n + 1 limbs, and a carry
    return limbs + basecase_scratch_limbs;
}

// r[0, 2n) = a[0, n) squared, as basecase_square allows r and a to lie, with
// square_scratch(n, how.karatsuba_threshold) limbs of scratch.
void square(const limb* a, std::int32_t n, limb* r, limb* scratch, const squaring& how);

} // namespace lurno
