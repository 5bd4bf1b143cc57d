// Limbs: the number form of the doubling arithmetic, and the bounds that
// every kernel over it shares.
//
// A limb is a 32-bit word holding a value below limb_base = 10^9, nine
// decimal digits. A number is an array of limbs, least significant first,
// with a length. The decimal text of a number is each limb's nine digits,
// the top one without leading zeros, so turning it into text takes no
// division by anything but 10.
#pragma once

#include "capacity.h"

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

// A square, every kernel's and square()'s: r[0, 2n) = a[0, n) squared, for
// 1 <= n <= largest_square, where r is a itself (the doubling squares in
// place) or lies apart from it (Karatsuba squares a's top half into the
// limbs right above them: adjacent, not overlapping). In place, a kernel
// reads each limb of a before it writes over it.
namespace { // a copy in each source, built for that source's target alone
inline bool apart(const limb* x, std::int32_t x_limbs, const limb* y, std::int32_t y_limbs) {
    const auto address = [](const limb* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const auto bytes = [](std::int32_t limbs) { return std::uintptr_t(limbs) * sizeof(limb); };
    return address(x) + bytes(x_limbs) <= address(y) || address(y) + bytes(y_limbs) <= address(x);
}
} // namespace

// The most scratch a basecase takes: a copy of a with copy_pad zeros on
// each side, from which the columns' rows read whole blocks past either end.
constexpr std::int32_t copy_pad = 32;
constexpr std::int32_t basecase_scratch_limbs = copy_pad + largest_square + copy_pad;

} // namespace lurno
