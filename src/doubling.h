// Terms by doubling: t(n) = F(n+1), with F(1) = F(2) = 1, from the top bit
// of n+1 down, two squares and one linear pass a bit, in limbs (limb.h).
#pragma once

#include "limb.h"
#include "register.h"
#include "square.h"

#include <cstdint>

namespace lurno {

// The pair F(k-1), F(k): each at most 2 largest_square limbs, and one more
// for the linear pass (see doubling.cpp).
constexpr std::int32_t pair_limbs = 2 * largest_square + 1;
constexpr std::int32_t doubling_scratch = square_scratch(largest_square, min_karatsuba_threshold);

// The text of a term, and a line end after it.
constexpr std::int32_t text_bytes = register_capacity + 2;

// The digits of F(j), j >= 1, at most. F(j) <= phi^(j-1) (F(1) = 1, F(2) =
// 1 <= phi, and F(j) <= phi^(j-2) + phi^(j-3) = phi^(j-1) as phi^2 = phi + 1),
// and log10(phi) = 0.2089876... < 20899 / 100000, so F(j) has at most
// floor((j-1) 20899 / 100000) + 1 digits.
constexpr std::int32_t fibonacci_digits(std::int32_t j) {
    return static_cast<std::int32_t>((std::int64_t{j} - 1) * 20899 / 100000 + 1);
}
constexpr std::int32_t fibonacci_limbs(std::int32_t j) {
    return (fibonacci_digits(j) + limb_digits - 1) / limb_digits;
}

// Where the doubling for the count n keeps its numbers in a workspace, in
// limbs from its start, each with room for the largest that count makes
// rather than for the largest count's, so that a small count's numbers and
// text all lie in the workspace's first few hundred bytes (one page the run
// takes anyway: docs/speed.md). The last bit squares F(k) with k =
// floor((n+1)/2), the largest number squared, and its pass writes twice its
// limbs and one more, F(k-1) in `low` and F(k) in `high`. The text goes to
// the workspace's start, over `low`, once the term is in `high`, which lies
// after the room of both; the scratch comes last, as only the large counts
// reach into it.
struct doubling_places {
    std::int32_t pair; // the limbs of low, and of high
    std::int32_t high; // where high starts; low starts at 0
    std::int32_t scratch;
};
constexpr std::int32_t in_cache_lines(std::int32_t limbs) { // 64 bytes, 16 limbs
    return (limbs + 15) / 16 * 16;
}
constexpr doubling_places places_for(std::int32_t n) {
    const std::int32_t pair = 2 * fibonacci_limbs((n + 1) / 2) + 1;
    // t(n) = F(n+1), never above register_capacity digits, and a line end.
    const std::int32_t digits = fibonacci_digits(n + 1);
    const std::int32_t text_room = (digits < register_capacity ? digits : register_capacity) + 2;
    const std::int32_t text = (text_room + 3) / 4;
    const std::int32_t high = in_cache_lines(pair > text ? pair : text);
    return {pair, high, high + in_cache_lines(pair)};
}
// Every place grows with n: the largest count's bound all.
static_assert(places_for(max_count).pair <= pair_limbs, "the largest count's pair fits");

// The memory a run works in, which the run owns and hands to the arithmetic,
// one use after another: first what the run reads, then the doubling's
// limbs (places_for), and at the end the answer's text, at its start, over
// everything but the term it is made from. Every part of it lies after
// every other static of the program (run.cpp), where a run touches only
// the pages its count needs.
union workspace {
    char input[text_bytes]; // what the run reads before it computes
    limb limbs[places_for(max_count).scratch + doubling_scratch];
    struct {
        char text[text_bytes];
    } answer;
    struct {
        char text[text_bytes]; // where it prints the term
        alignas(64) digit_register registers[3];
    } plain; // the term-by-term loop's
};

// Writes t(n), 1 <= n <= max_count, into space.answer.text as decimal
// digits, most significant first, with no sign, separator or line end, and
// returns how many it wrote.
std::int32_t write_term(std::int32_t n, const squaring& how, workspace& space);

} // namespace lurno
