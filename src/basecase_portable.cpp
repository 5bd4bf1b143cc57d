// The portable square kernel, the definition: a block's columns in memory, two rows
// added at once where they overlap, a column loaded and stored once for two products.
#include "schoolbook.h"
#include "square.h"

namespace lurno {

namespace {

constexpr std::int32_t width = 64;

LURNO_INLINE void fold(column* low, column* high) {
    for (std::int32_t t = 0; t < width; ++t) {
        high[t] += low[t] >> 32;
        low[t] &= low_32;
    }
}

// Row i's products into the block's columns [begin, end).
LURNO_INLINE void add_part(const limb* a, std::int32_t i, std::int32_t begin, std::int32_t end,
                           std::int32_t k0, column* low) {
    for (std::int32_t k = begin; k < end; ++k)
        low[k - k0] += column{a[i]} * a[k - i];
}

// Rows i and i + 1: row i + 1 starts two columns and ends one column after row i.
LURNO_INLINE void add_rows(const limb* a, std::int32_t n, const block_rows& rows, std::int32_t i,
                           column* low) {
    const std::int32_t begin = rows.begin(i), end = rows.end(n, i);
    const std::int32_t next_begin = rows.begin(i + 1), next_end = rows.end(n, i + 1);
    add_part(a, i, begin, smaller(next_begin, end), rows.k0, low);
    for (std::int32_t k = next_begin; k < end; ++k)
        low[k - rows.k0] += column{a[i]} * a[k - i] + column{a[i + 1]} * a[k - i - 1];
    add_part(a, i + 1, larger(next_begin, end), next_end, rows.k0, low);
}

LURNO_INLINE void gather_rows(const limb* a, std::int32_t n, const block_rows& rows, column* low,
                              column* high) {
    for (std::int32_t t = 0; t < width; ++t)
        low[t] = high[t] = 0;
    std::int32_t since_fold = 0; // products a column took since its last fold
    std::int32_t i = rows.first;
    for (; i < rows.last; i += 2) {
        if (since_fold + 2 > fold_rows) {
            fold(low, high);
            since_fold = 0;
        }
        since_fold += 2;
        add_rows(a, n, rows, i, low);
    }
    if (i == rows.last) { // a row left over from the pairs
        if (since_fold + 1 > fold_rows)
            fold(low, high);
        add_part(a, i, rows.begin(i), rows.end(n, i), rows.k0, low);
    }
    fold(low, high);
}

} // namespace

void square_portable(const limb* a, std::int32_t n, limb* r, limb* /* scratch */) {
    LURNO_ASSERT(n >= 1 && n <= largest_square);
    LURNO_ASSERT(r == a || apart(a, n, r, 2 * n));
    square_schoolbook<width, gather_rows>(a, n, r);
}

} // namespace lurno
