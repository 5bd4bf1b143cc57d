// Limbs: the number form of the doubling arithmetic, and the bounds that
// every kernel over it shares.
//
// A limb is a 32-bit word holding a value below limb_base = 10^9, nine
// decimal digits. A number is an array of limbs, least significant first,
// with a length. The decimal text of a number is each limb's nine digits,
// the top one without leading zeros, so turning it into text takes no
// division by anything but 10.
#pragma once

#include "register.h"

#include <cstdint>
#include <limits>

namespace lurno {

using limb = std::uint32_t;
constexpr std::int32_t limb_digits = 9;
constexpr limb limb_base = 1000000000;
static_assert(limb_base == 10 * 10 * 10 * 10 * 10 * 10 * 10 * 10 * 10, "nine digits a limb");

// The limbs of the longest term, t(max_count), with register_capacity
// digits, and of the largest number squared on the way to it: F(k)^2 <=
// F(2k - 1) <= t(max_count), so F(k) has at most half the term's limbs.
constexpr std::int32_t term_limbs = (register_capacity + limb_digits - 1) / limb_digits;
constexpr std::int32_t largest_square = (term_limbs + 1) / 2;
static_assert(2 * largest_square >= term_limbs, "a square of the largest half holds a whole term");

// A column of a square gathers products of two limbs in 64 bits.
using column = std::uint64_t;
constexpr column most_64 = std::numeric_limits<column>::max();
constexpr column low_32 = std::numeric_limits<std::uint32_t>::max();
constexpr column largest_limb = limb_base - 1;
constexpr column largest_product = largest_limb * largest_limb;

// r[0, 2n) = a[0, n) squared, by schoolbook, for 1 <= n <= largest_square.
// r may be a itself, or lie above it (r >= a), or apart from it: the square
// reads each limb of a before it writes over it. scratch holds
// basecase_scratch_limbs limbs of the caller's, which the basecase may
// overwrite and keeps nothing in: it is reentrant.
using basecase_square = void (*)(const limb* a, std::int32_t n, limb* r, limb* scratch);

// The most scratch any basecase takes: the copy of a with copy_pad zeros on
// each side that AVX2's basecase and the portable columns make, so that
// their rows read whole blocks past either end of a.
constexpr std::int32_t copy_pad = 32;
constexpr std::int32_t basecase_scratch_limbs = copy_pad + largest_square + copy_pad;

// How an instruction set squares: its basecase, and the length from which
// Karatsuba's split pays for itself on it.
struct squaring {
    basecase_square basecase;
    std::int32_t karatsuba_threshold; // at least min_karatsuba_threshold
};
constexpr std::int32_t min_karatsuba_threshold = 4;

} // namespace lurno
