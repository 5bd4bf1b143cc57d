// The AVX2 basecase, compiled with -mavx2. A block's 32 columns stay in
// vector registers, their high parts in memory, where a fold every
// fold_rows rows finds them; each row is one broadcast, a 32 x 32 -> 64-bit
// multiply (vpmuludq) and an add for each vector of columns.
//
// AVX2 has no masked load that qemu emulates safely (it reads the
// masked-off lanes), so the rows read a copy of a with copy_pad zeros on
// each side, made in the caller's scratch: every row loads whole vectors,
// the limbs past either end of a come in as zeros, and a row that starts
// inside the block keeps its lanes from `begin` up with a mask.
#include "basecases.h"
#include "schoolbook.h"

#include <immintrin.h>

namespace lurno {

namespace {

struct avx2_rows {
    static constexpr std::int32_t columns = 32;
    static constexpr std::int32_t rows_at_once = 1;
    static constexpr std::int32_t vectors = columns / 4;
    // Row i of a block [k0, k1), k1 <= k0 + columns, reads limbs k0 - i + t
    // for t in [0, columns). From i <= (k1 - 2) / 2 the lowest is at least
    // (k0 - columns + 2) / 2 >= -(columns - 2) / 2; from i >= k0 - (n - 1)
    // the highest is at most n - 1 + columns - 1.
    static_assert((columns - 2) / 2 <= copy_pad && columns - 1 <= copy_pad,
                  "rows read within the copy");

    // Lane t of the mask that keeps lanes from `begin` up is keep_from[columns - begin + t].
    alignas(32) static constexpr limb keep_from[2 * columns] = {
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
        ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
        ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

    __m256i low[vectors];
    column* const low_out;
    column* const high;

    LURNO_INLINE avx2_rows(column* low_, column* high_) : low_out(low_), high(high_) {
        for (std::int32_t v = 0; v < vectors; ++v) {
            low[v] = _mm256_setzero_si256();
            _mm256_store_si256(reinterpret_cast<__m256i*>(high + 4 * v), low[v]);
        }
    }

    // a is the padded copy's limb 0; its zeros past the end stand for the row ends at n.
    LURNO_INLINE void add_row(const limb* a, std::int32_t /* n */, const block_rows& rows,
                              std::int32_t i) {
        const std::int32_t begin = rows.begin(i) - rows.k0;
        const __m256i ai = _mm256_set1_epi64x(a[i]);
        const limb* const window = a + (rows.k0 - i); // limb j at column j + i
        if (begin == 0) {
            for (std::int32_t v = 0; v < vectors; ++v) {
                const __m256i aj = _mm256_cvtepu32_epi64(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 4 * v)));
                low[v] = _mm256_add_epi64(low[v], _mm256_mul_epu32(aj, ai));
            }
        } else {
            const limb* const keep = keep_from + (columns - begin);
            for (std::int32_t v = 0; v < vectors; ++v) {
                const __m256i aj = _mm256_cvtepu32_epi64(
                    _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 4 * v)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 4 * v))));
                low[v] = _mm256_add_epi64(low[v], _mm256_mul_epu32(aj, ai));
            }
        }
    }

    LURNO_INLINE void fold() {
        for (std::int32_t v = 0; v < vectors; ++v) {
            auto* const into = reinterpret_cast<__m256i*>(high + 4 * v);
            _mm256_store_si256(
                into, _mm256_add_epi64(_mm256_load_si256(into), _mm256_srli_epi64(low[v], 32)));
            low[v] = _mm256_and_si256(low[v], _mm256_set1_epi64x(static_cast<long long>(low_32)));
        }
    }

    LURNO_INLINE void store() const {
        for (std::int32_t v = 0; v < vectors; ++v)
            _mm256_store_si256(reinterpret_cast<__m256i*>(low_out + 4 * v), low[v]);
    }
};

} // namespace

void basecase_avx2(const limb* a, std::int32_t n, limb* r, limb* scratch) {
    square_schoolbook<avx2_rows>(padded_copy(a, n, scratch), n, r);
}

} // namespace lurno
