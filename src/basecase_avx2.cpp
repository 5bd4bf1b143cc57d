// The square kernel for AVX2 (-mavx2; plain C++ so compiled runs 3 % slower, docs/speed.md): a
// block's 32 columns in vector registers, a row one broadcast, eight columns two loads, multiplies
// (vpmuludq reads each 64-bit lane's low half: one load of eight limbs for the even columns, one a
// limb on for the odd) and adds. The rows read a copy of a with copy_pad zeros on each side (qemu's
// masked loads read masked lanes); a row starting inside the block skips and masks what is below.
#include "schoolbook.h"
#include "square.h"

#include <immintrin.h>

namespace lurno {

namespace {

constexpr std::int32_t width = 32;
constexpr std::int32_t groups = width / 8; // eight columns: four even, four odd
// Row i of a block [k0, k1) reads limbs k0 - i + t, t in [0, width]: from i <= (k1 - 2) / 2
// and k1 <= k0 + width, at least -(width - 2) / 2; from i >= k0 - (n - 1), at most n - 1 + width.
static_assert((width - 2) / 2 <= copy_pad && width <= copy_pad, "rows read within the copy");

LURNO_INLINE void store_in_column_order(__m256i even, __m256i odd, column* out) {
    const __m256i low = _mm256_unpacklo_epi64(even, odd), high = _mm256_unpackhi_epi64(even, odd);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + 4),
                       _mm256_permute2x128_si256(low, high, 0x31));
}

// a is the padded copy's limb 0; its zeros past the end stand for the row ends at n.
LURNO_INLINE void gather_avx2(const limb* a, std::int32_t /* n */, const block_rows& rows,
                              column* low_out, column* high) {
    __m256i low[2 * groups]; // group g's even columns in 2g, odd in 2g + 1
    auto* const high_parts = reinterpret_cast<__m256i*>(high); // as low, in memory
    for (std::int32_t v = 0; v < 2 * groups; ++v)
        high_parts[v] = low[v] = __m256i{};
    const auto fold = [&] {
        for (std::int32_t v = 0; v < 2 * groups; ++v) {
            high_parts[v] = _mm256_add_epi64(high_parts[v], _mm256_srli_epi64(low[v], 32));
            low[v] = _mm256_and_si256(low[v], _mm256_set1_epi64x(static_cast<long long>(low_32)));
        }
    };
    const auto limbs_at = [](const limb* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    };
    // Row i into the columns from begin: groups wholly below it skipped, lanes below it masked.
    const auto add_row = [&](std::int32_t i, std::int32_t begin) {
        const __m256i ai = _mm256_set1_epi64x(a[i]);
        const limb* const window = a + (rows.k0 - i); // limb j at column j + i
        for (std::int32_t g = 0; g < groups; ++g) {
            if (8 * g + 8 <= begin)
                continue;
            __m256i even = limbs_at(window + 8 * g), odd = limbs_at(window + 8 * g + 1);
            if (begin > 8 * g) {
                const __m256i below = _mm256_set1_epi64x(begin - 1 - 8 * g);
                even = _mm256_and_si256(even,
                                        _mm256_cmpgt_epi64(_mm256_setr_epi64x(0, 2, 4, 6), below));
                odd = _mm256_and_si256(odd,
                                       _mm256_cmpgt_epi64(_mm256_setr_epi64x(1, 3, 5, 7), below));
            }
            low[2 * g] = _mm256_add_epi64(low[2 * g], _mm256_mul_epu32(even, ai));
            low[2 * g + 1] = _mm256_add_epi64(low[2 * g + 1], _mm256_mul_epu32(odd, ai));
        }
    };
    const std::int32_t whole_rows_end = smaller(rows.last + 1, (rows.k0 + 1) / 2); // 2i + 1 <= k0
    for (std::int32_t i = rows.first; i <= rows.last;) {
        const std::int32_t fold_at = smaller(rows.last + 1, i + fold_rows);
        for (; i < smaller(fold_at, whole_rows_end); ++i)
            add_row(i, 0);
        for (; i < fold_at; ++i)
            add_row(i, rows.begin(i) - rows.k0);
        fold();
    }
    for (std::int32_t g = 0; g < groups; ++g) {
        store_in_column_order(low[2 * g], low[2 * g + 1], low_out + 8 * g);
        store_in_column_order(high_parts[2 * g], high_parts[2 * g + 1], high + 8 * g);
    }
}

} // namespace

void square_avx2(const limb* a, std::int32_t n, limb* r, limb* scratch) { // square() checks a, n, r
    static_assert(copy_pad + largest_square + copy_pad <= basecase_scratch_limbs, "the copy fits");
    limb* const padded = scratch + copy_pad;
    for (std::int32_t i = 0; i < copy_pad; ++i) // apart from the copy: no masked loads of a
        padded[i - copy_pad] = padded[n + i] = 0;
    for (std::int32_t i = 0; i < n; ++i)
        padded[i] = a[i];
    square_schoolbook<width, gather_avx2>(padded, n, r);
}

} // namespace lurno
