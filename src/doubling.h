// Terms by doubling: t(n) = F(n+1), with F(1) = F(2) = 1, from the top bit
// of n+1 down, two squares and one linear pass a bit, in limbs of nine
// decimal digits.
//
// A limb is a 32-bit word holding a value below limb_base = 10^9; a number
// is an array of limbs, least significant first, with a length. The decimal
// text of a number is each limb's nine digits, the top one without leading
// zeros, so turning it into text takes no division by anything but 10.
#pragma once

#include "register.h"

#include <cstdint>

namespace lurno {

using limb = std::uint32_t;
constexpr std::int32_t limb_digits = 9;
constexpr limb limb_base = 1000000000;
static_assert(limb_base == 10 * 10 * 10 * 10 * 10 * 10 * 10 * 10 * 10, "nine digits a limb");

// The limbs of the longest term, t(max_count), and of the largest number
// squared on the way to it (see doubling.cpp).
constexpr std::int32_t term_limbs = (register_capacity + limb_digits - 1) / limb_digits;
constexpr std::int32_t largest_square = (term_limbs + 1) / 2;

// r[0, 2n) = a[0, n) squared, by schoolbook, for 1 <= n <= largest_square.
// r may be a itself, or lie above it (r >= a), or apart from it: the square
// reads each limb of a before it writes over it.
using basecase_square = void (*)(const limb* a, std::int32_t n, limb* r);

// How an instruction set squares: its basecase, and the length from which
// Karatsuba's split pays for itself on it.
struct squaring {
    basecase_square basecase;
    std::int32_t karatsuba_threshold; // at least min_karatsuba_threshold
};
constexpr std::int32_t min_karatsuba_threshold = 4;

// The scratch limbs that square needs for a number of n limbs.
constexpr std::int32_t square_scratch(std::int32_t n, std::int32_t threshold) {
    std::int32_t limbs = 0;
    for (; n >= threshold; n = (n + 1) / 2)
        limbs += n + 1 + 1; // |a1 - a0| squared, 2 ceil(n/2) <= n + 1 limbs, and a carry
    return limbs;
}

// r[0, 2n) = a[0, n) squared, as basecase_square allows r and a to lie,
// with Karatsuba's split above the threshold.
void square(const limb* a, std::int32_t n, limb* r, limb* scratch, const squaring& how);

// Writes t(n), 1 <= n <= max_count, into text as decimal digits, most
// significant first, with no sign, separator or line end, and returns how
// many it wrote. text has room for register_capacity characters, and may be
// the storage that working_memory returns.
std::int32_t write_term(std::int32_t n, char* text, const squaring& how);

// Storage for the text of a term, working_text_bytes long, that shares its
// pages with the limbs that write_term works in: the run puts its answer
// here, so that a whole run touches as few pages as it can.
constexpr std::int32_t working_text_bytes = register_capacity + 2; // and a line end
char* working_memory();

// The basecases, one C++ source compiled for three targets: the compiler's
// baseline for this architecture (SSE2 on x86-64, NEON on aarch64), AVX2,
// and AVX-512. The last two only where avx2_supported() or
// avx512_supported() says so.
void basecase_portable(const limb* a, std::int32_t n, limb* r);
void basecase_avx2(const limb* a, std::int32_t n, limb* r);
void basecase_avx512(const limb* a, std::int32_t n, limb* r);
bool avx2_supported();
bool avx512_supported(); // F with DQ

} // namespace lurno
