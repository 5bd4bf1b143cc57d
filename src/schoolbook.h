// The schoolbook square in blocks of columns, every kernel's skeleton, given
// a gather_block. All internal linkage, and no standard library template: a
// function the linker could merge with a copy compiled for a kernel's
// instruction set would carry its instructions into code that runs on any CPU.
#pragma once

#include "check.h"
#include "limb.h"

// One loop nest, columns in registers; unoptimized, calls (else a stack slot per inlined local).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__OPTIMIZE__)
#define LURNO_INLINE __attribute__((always_inline)) inline
#else
#define LURNO_INLINE inline
#endif

namespace lurno {
namespace {

LURNO_INLINE std::int32_t smaller(std::int32_t x, std::int32_t y) {
    return x < y ? x : y;
}
LURNO_INLINE std::int32_t larger(std::int32_t x, std::int32_t y) {
    return x < y ? y : x;
}

// A column k gathers the cross products a_i a_j, i < j, i + j = k, in 64
// bits, with the carries deferred. Every fold_rows rows its top 32 bits move
// aside, to a high part of its own, and the low 32 bits stay.
constexpr std::int32_t fold_rows = static_cast<std::int32_t>((most_64 - low_32) / largest_product);
// A folded column is below 2^32, and takes fold_rows products without
// overflow; one row more could overflow it.
static_assert(largest_product <= (most_64 - low_32) / fold_rows, "fold_rows products fit a column");
static_assert(largest_product > (most_64 - low_32) / (fold_rows + 1), "and one more may not");

// The columns are worked out a block at a time, from the top down: a block
// reads only limbs of a below its top column, so the square can be written
// over a as it goes. The rows of a block [k0, k1): rows i with some j in
// (i, n) where i + j lies in it, each reaching its columns [begin, end).
struct block_rows {
    std::int32_t k0, k1, first, last;

    block_rows(std::int32_t n, std::int32_t k0_, std::int32_t k1_)
        : k0(k0_), k1(k1_), first(larger(0, k0_ - (n - 1))), last((k1_ - 2) / 2) {}
    std::int32_t begin(std::int32_t i) const {
        return larger(k0, 2 * i + 1);
    }
    std::int32_t end(std::int32_t n, std::int32_t i) const {
        return smaller(k1, i + n);
    }
};

// A kernel's part: a block's cross products gathered into its columns'
// folded parts, low (below 2^32) and high, folded every fold_rows rows.
using gather_block = void (*)(const limb* a, std::int32_t n, const block_rows& rows, column* low,
                              column* high);

// At the end of a block each column becomes the whole square's column
// V = 2 (cross products) + a_{k/2}^2, split on its own into three limbs,
// V = d0 + d1 limb_base + d2 limb_base^2, which go to limbs k, k+1 and k+2.
// Pairs (i, j) with i + j = k number at most n, so V <= n largest_product,
// d2 < n, and a limb gathers d0 + d1 + d2 < 2 limb_base + largest_square:
// still 32 bits, so the carries wait for one short pass at the end.
// A column's high part gathers at most its sum over 2^32, and a column's
// sum is below largest_square largest_product.
constexpr column largest_high = largest_square * ((largest_product >> 32) + 1);
// The split: high = h1 limb_base + h0, y = 2 (h0 2^32 + low) + diagonal,
// middle = y / limb_base + h1 2^33.
static_assert(2 * ((largest_limb << 32) + low_32) <= most_64 - largest_product, "y fits 64 bits");
static_assert((largest_high / limb_base << 33) <= most_64 - most_64 / limb_base,
              "middle fits 64 bits");
// With the final pass's carry of at most 2:
static_assert(2 * largest_limb + largest_square + 2 <= low_32, "gathered limbs fit 32 bits");

template <std::int32_t width, gather_block gather>
LURNO_INLINE void square_block(const limb* a, std::int32_t n, std::int32_t k0, std::int32_t k1,
                               limb* gathered) {
    alignas(64) column low[width];
    alignas(64) column high[width];
    gather(a, n, block_rows(n, k0, k1), low, high);
    limb d1_below = 0, d2_below = 0, d2_two_below = 0; // of the columns below
    for (std::int32_t t = 0; t < k1 - k0; ++t) {
        const std::int32_t k = k0 + t;
        const column diagonal = k % 2 == 0 ? column{a[k / 2]} * a[k / 2] : 0;
        const column h1 = high[t] / limb_base;
        const column h0 = high[t] % limb_base;
        LURNO_ASSERT(h1 <= largest_high / limb_base);
        const column y = 2 * ((h0 << 32) + low[t]) + diagonal;
        const column middle = y / limb_base + (h1 << 33);
        LURNO_ASSERT(middle / limb_base < static_cast<column>(n));
        gathered[t] = static_cast<limb>(y % limb_base) + d1_below + d2_two_below;
        d2_two_below = d2_below;
        d1_below = static_cast<limb>(middle % limb_base);
        d2_below = static_cast<limb>(middle / limb_base);
    }
    gathered[k1 - k0] = d1_below + d2_two_below;
    gathered[k1 - k0 + 1] = d2_below;
}

// The square as limb.h has it; a may be a padded copy of the caller's a.
template <std::int32_t width, gather_block gather>
LURNO_INLINE void square_schoolbook(const limb* a, std::int32_t n, limb* r) {
    const std::int32_t columns = 2 * n - 1; // i + j from 0 to 2n - 2
    // Limb 2n - 1 takes only the blocks' spills; limb 2n stays 0, as a^2 <
    // limb_base^(2n). Neither is a limb of a, which ends at n <= 2n - 1.
    r[columns] = 0;
    for (std::int32_t k1 = columns; k1 > 0;) {
        const std::int32_t k0 = (k1 - 1) / width * width;
        limb gathered[width + 2];
        square_block<width, gather>(a, n, k0, k1, gathered);
        // Every limb of a that this block reads is read: its limbs go out.
        for (std::int32_t t = 0; t < k1 - k0; ++t)
            r[k0 + t] = gathered[t];
        r[k1] += gathered[k1 - k0];
        if (k1 + 1 < 2 * n)
            r[k1 + 1] += gathered[k1 - k0 + 1];
        else
            LURNO_ASSERT(gathered[k1 - k0 + 1] == 0); // nothing for limb 2n
        k1 = k0;
    }
    // The carries: each limb's own quotient is made apart from the chain,
    // so that a carry waits only for a comparison. A gathered limb is below
    // 3 limb_base, and so the carry at most 2.
    limb carry = 0;
    for (std::int32_t k = 0; k < 2 * n; ++k) {
        const limb quotient = r[k] / limb_base;
        const limb value = r[k] - quotient * limb_base + carry;
        const limb over = value >= limb_base ? 1 : 0;
        carry = quotient + over;
        LURNO_ASSERT(carry <= 2);
        r[k] = value - over * limb_base;
    }
    LURNO_ASSERT(carry == 0); // a^2 < limb_base^(2n)
}

} // namespace
} // namespace lurno
