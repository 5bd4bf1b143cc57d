// Karatsuba's square, in its subtractive form. With a = a0 + a1 B^h, B the
// limb base, h = ceil(n/2), and d = |a1 - a0|:
//   a^2 = a0^2 + (a0^2 + a1^2 - d^2) B^h + a1^2 B^(2h),
// three squares of about half the length instead of one of the whole. The
// middle term a0^2 + a1^2 - d^2 is 2 a0 a1: never negative, and below
// 2 B^(h+m) <= 2 B^(2h), so 2h limbs and a carry of at most 1.
#include "square.h"

#include "check.h"

#include <cstdint>

namespace lurno {

namespace {

// d[0, h) = |x - y|, x of m <= h limbs read with zeros above them, y of h.
void absolute_difference(const limb* x, std::int32_t m, const limb* y, std::int32_t h, limb* d) {
    const auto x_at = [&](std::int32_t i) { return i < m ? x[i] : limb{0}; };
    std::int32_t top = h - 1;
    while (top >= 0 && x_at(top) == y[top])
        --top;
    const bool x_larger = top >= 0 && x_at(top) > y[top];
    std::int64_t borrow = 0;
    for (std::int32_t i = 0; i < h; ++i) {
        const std::int64_t larger = x_larger ? x_at(i) : y[i];
        const std::int64_t smaller = x_larger ? y[i] : x_at(i);
        std::int64_t difference = larger - smaller - borrow;
        borrow = difference < 0 ? 1 : 0;
        d[i] = static_cast<limb>(difference + borrow * limb_base);
    }
    LURNO_ASSERT(borrow == 0); // the larger less the smaller
}

// z[0, 2h] = low[0, 2h) + high[0, 2m) - z[0, 2h): the middle term, over the
// square of the difference that z holds.
void middle_term(const limb* low, const limb* high, std::int32_t h, std::int32_t m, limb* z) {
    std::int64_t carry = 0;
    for (std::int32_t i = 0; i < 2 * h; ++i) {
        const std::int64_t high_limb = i < 2 * m ? high[i] : 0;
        std::int64_t value = std::int64_t{low[i]} + high_limb - z[i] + carry;
        carry = value < 0 ? -1 : value >= std::int64_t{limb_base} ? 1 : 0;
        z[i] = static_cast<limb>(value - carry * limb_base);
    }
    LURNO_ASSERT(carry == 0 || carry == 1); // 2 a0 a1: not negative, below 2 B^(2h)
    z[2 * h] = static_cast<limb>(carry);
}

// r[0, size) += x[0, count), count <= size: the sum is a's square, which
// fits its limbs, so no carry comes out of the top.
void add_in(limb* r, std::int32_t size, const limb* x, std::int32_t count) {
    LURNO_ASSERT(count <= size);
    limb carry = 0;
    for (std::int32_t i = 0; i < size; ++i) {
        const limb value = r[i] + (i < count ? x[i] : 0) + carry;
        carry = value >= limb_base ? 1 : 0;
        r[i] = value - carry * limb_base;
    }
    LURNO_ASSERT(carry == 0);
}

void karatsuba(const limb* a, std::int32_t n, limb* r, limb* scratch, const squaring& how) {
    const std::int32_t h = (n + 1) / 2;
    const std::int32_t m = n - h; // a1's limbs, m <= h
    const limb* const a0 = a;
    const limb* const a1 = a + h;
    limb* const d = scratch; // 2h + 1 limbs: d, then its square, then the middle term
    limb* const rest = scratch + 2 * h + 1;
    absolute_difference(a1, m, a0, h, d);
    // a1^2 to r[2h, 2n) first, then a0^2 to r[0, 2h), which may be where a1 was.
    square(a1, m, r + 2 * h, rest, how);
    square(a0, h, r, rest, how);
    square(d, h, d, rest, how);
    middle_term(r, r + 2 * h, h, m, d);
    add_in(r + h, 2 * n - h, d, 2 * h + 1);
}

} // namespace

void square(const limb* a, std::int32_t n, limb* r, limb* scratch, const squaring& how) {
    LURNO_ASSERT(n >= 1 && n <= largest_square);
    LURNO_ASSERT(r == a || apart(a, n, r, 2 * n));
    if (n < how.karatsuba_threshold)
        how.basecase(a, n, r, scratch);
    else
        karatsuba(a, n, r, scratch, how);
}

} // namespace lurno
