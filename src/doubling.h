// Terms by doubling: t(n) = F(n+1), with F(1) = F(2) = 1, from the top bit
// of n+1 down, two squares and one linear pass a bit, in limbs (limb.h).
#pragma once

#include "limb.h"
#include "square.h"

#include <cstdint>

namespace lurno {

// The pair F(k-1), F(k): each at most 2 largest_square limbs, and one more
// for the linear pass (see doubling.cpp).
constexpr std::int32_t pair_limbs = 2 * largest_square + 1;
constexpr std::int32_t doubling_scratch = square_scratch(largest_square, min_karatsuba_threshold);

// The text of a term, and a line end after it.
constexpr std::int32_t text_bytes = register_capacity + 2;

// The memory a run works in, which the run owns and hands to the arithmetic,
// one use after another: first what the run reads, then the doubling's
// limbs, and at the end the answer's text, over everything but the term it
// is made from, so that a whole run touches as few pages as it can.
union workspace {
    char input[text_bytes]; // what the run reads before it computes
    struct {
        limb high[pair_limbs]; // F(k): at the end, the term
        limb low[pair_limbs];  // F(k-1)
        limb scratch[doubling_scratch];
    } limbs;
    struct {
        limb term[pair_limbs];
        char text[text_bytes];
    } answer;
};

// Writes t(n), 1 <= n <= max_count, into space.answer.text as decimal
// digits, most significant first, with no sign, separator or line end, and
// returns how many it wrote.
std::int32_t write_term(std::int32_t n, const squaring& how, workspace& space);

} // namespace lurno
