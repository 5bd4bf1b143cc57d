// The portable basecase for targets with vectors: plain C++ whose block of
// columns is a small local array of fixed size, so that GCC keeps it in
// vector registers across the rows (SSE2 on x86-64, NEON on aarch64) and
// each row is a broadcast, a widening multiply and an add for each vector
// of columns, with no column loaded or stored. (Clang 14 does not: see
// basecases.h.)
//
// Every row runs the same loop over the whole block: the rows read a copy
// of a with copy_pad zeros on each side, made in the caller's scratch, so
// that a row's limbs past either end of a come in as zeros, and a row that
// starts inside the block (at the diagonal) takes its multiplier only in
// the columns above the diagonal.
#include "basecases.h"
#include "schoolbook.h"

namespace lurno {

namespace {

// The block's width, measured on each target (docs/speed.md): 24 columns in
// 12 of SSE2's 16 vector registers, 28 in 14 of NEON's 32. From 16 columns
// down, GCC 12 unrolls a row before it vectorizes it and then keeps the
// columns in scalar registers; from 32 up, SSE2 runs out of registers.
#if defined(__aarch64__) || defined(_M_ARM64)
constexpr std::int32_t register_columns = 28;
#else
constexpr std::int32_t register_columns = 24;
#endif

template <std::int32_t width> struct register_rows {
    static constexpr std::int32_t columns = width;
    static constexpr std::int32_t rows_at_once = 1;
    // Row i of a block [k0, k1), k1 <= k0 + columns, reads limbs k0 - i + t
    // for t in [0, columns). From i <= (k1 - 2) / 2 the lowest is at least
    // (k0 - columns + 2) / 2 >= -(columns - 2) / 2; from i >= k0 - (n - 1)
    // the highest is at most n - 1 + columns - 1.
    static_assert((columns - 2) / 2 <= copy_pad && columns - 1 <= copy_pad,
                  "rows read within the copy");

    // columns zeros, then columns ones: a row's keep is a window into it.
    static constexpr struct mask_table {
        limb at[2 * columns];
        constexpr mask_table() : at() {
            for (std::int32_t t = columns; t < 2 * columns; ++t)
                at[t] = ~limb{0};
        }
    } masks{};
    static constexpr const limb* keep_from = masks.at;

    column sums[columns]; // the columns' low parts, in registers
    column* const low;
    column* const high;

    LURNO_INLINE register_rows(column* low_, column* high_) : low(low_), high(high_) {
        for (std::int32_t t = 0; t < columns; ++t)
            sums[t] = high[t] = 0;
    }

    // a is the padded copy's limb 0; its zeros past the end stand for the row ends at n.
    LURNO_INLINE void add_row(const limb* a, std::int32_t /* n */, const block_rows& rows,
                              std::int32_t i) {
        const limb ai = a[i];
        const limb* const window = a + (rows.k0 - i); // limb j at column j + i
        // Column k0 + t takes a_i a_j only above the diagonal, k0 + t > 2i:
        // where t > diagonal, keep[t] is all ones, and below it 0. From
        // i <= (k1 - 2) / 2, diagonal <= columns - 2: keep ends in the table.
        const std::int32_t diagonal = 2 * i - rows.k0;
        LURNO_ASSERT(diagonal <= columns - 2);
        if (diagonal < 0) {
            for (std::int32_t t = 0; t < columns; ++t)
                sums[t] += column{ai} * window[t];
        } else {
            const limb* const keep = keep_from + (columns - 1 - diagonal);
            for (std::int32_t t = 0; t < columns; ++t)
                sums[t] += column{ai} * (window[t] & keep[t]);
        }
    }

    LURNO_INLINE void fold() {
        for (std::int32_t t = 0; t < columns; ++t) {
            high[t] += sums[t] >> 32;
            sums[t] &= low_32;
        }
    }

    LURNO_INLINE void store() const {
        for (std::int32_t t = 0; t < columns; ++t)
            low[t] = sums[t];
    }
};

} // namespace

void basecase_columns(const limb* a, std::int32_t n, limb* r, limb* scratch) {
    square_schoolbook<register_rows<register_columns>>(padded_copy(a, n, scratch), n, r);
}

} // namespace lurno
