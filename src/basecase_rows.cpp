// The portable basecase for targets without vectors: plain C++ whose
// columns stay in memory, two rows at a time. (The compiler vectorizes it
// where the target has vectors, but there basecase_columns does better.)
#include "basecases.h"
#include "schoolbook.h"

namespace lurno {

namespace {

// The block's columns in memory, one row at a time, low[t] += a_i a_j.
struct portable_rows {
    static constexpr std::int32_t columns = 64;
    static constexpr std::int32_t rows_at_once = 2;
    column* const low;
    column* const high;

    LURNO_INLINE portable_rows(column* low_, column* high_) : low(low_), high(high_) {
        for (std::int32_t t = 0; t < columns; ++t)
            low[t] = high[t] = 0;
    }

    // Row i's products into columns [begin, end).
    LURNO_INLINE void add_part(const limb* a, std::int32_t i, std::int32_t begin, std::int32_t end,
                               std::int32_t k0) {
        const limb ai = a[i];
        const limb* const aj = a + (begin - i);
        column* const into = low + (begin - k0);
        for (std::int32_t t = 0; t < end - begin; ++t)
            into[t] += column{ai} * aj[t];
    }

    LURNO_INLINE void add_row(const limb* a, std::int32_t n, const block_rows& rows,
                              std::int32_t i) {
        add_part(a, i, rows.begin(i), rows.end(n, i), rows.k0);
    }

    // Rows i and i + 1 where they overlap, so that each column is loaded and
    // stored once for two products: without vectors, the loads and stores of
    // the columns are most of the work. Row i + 1 starts two columns and
    // ends one column after row i.
    LURNO_INLINE void add_rows(const limb* a, std::int32_t n, const block_rows& rows,
                               std::int32_t i) {
        const std::int32_t begin = rows.begin(i), end = rows.end(n, i);
        const std::int32_t next_begin = rows.begin(i + 1), next_end = rows.end(n, i + 1);
        add_part(a, i, begin, smaller(next_begin, end), rows.k0);
        const limb ai = a[i], next_ai = a[i + 1];
        const limb* const aj = a + (next_begin - i);
        const limb* const next_aj = a + (next_begin - i - 1);
        column* const into = low + (next_begin - rows.k0);
        for (std::int32_t t = 0; t < end - next_begin; ++t)
            into[t] += column{ai} * aj[t] + column{next_ai} * next_aj[t];
        add_part(a, i + 1, larger(next_begin, end), next_end, rows.k0);
    }

    LURNO_INLINE void fold() {
        for (std::int32_t t = 0; t < columns; ++t) {
            high[t] += low[t] >> 32;
            low[t] &= low_32;
        }
    }

    LURNO_INLINE void store() const {} // kept where they are gathered
};

} // namespace

void basecase_rows(const limb* a, std::int32_t n, limb* r, limb* /* scratch */) {
    square_schoolbook<portable_rows>(a, n, r);
}

} // namespace lurno
