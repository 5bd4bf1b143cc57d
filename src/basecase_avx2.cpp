// The square kernel for AVX2 (-mavx2; plain C++ so compiled runs 3 % slower,
// docs/speed.md): a block's 32 columns in vector registers, a row one
// broadcast, multiply (vpmuludq) and add a vector. The rows read a copy of a
// with copy_pad zeros on each side (qemu's masked loads read masked lanes),
// and a row that starts inside the block masks off the lanes below begin.
#include "schoolbook.h"
#include "square.h"

#include <immintrin.h>

namespace lurno {

namespace {

constexpr std::int32_t width = 32;
constexpr std::int32_t vectors = width / 4;
// Row i of a block [k0, k1) reads limbs k0 - i + t, t in [0, width): from
// i <= (k1 - 2) / 2 and k1 <= k0 + width, at least -(width - 2) / 2; from
// i >= k0 - (n - 1), at most n - 1 + width - 1.
static_assert((width - 2) / 2 <= copy_pad && width - 1 <= copy_pad, "rows read within the copy");

// Lane t of the mask that keeps lanes from begin up: keep_from[width - begin + t].
alignas(32) constexpr limb keep_from[2 * width] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
    ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

// a is the padded copy's limb 0; its zeros past the end stand for the row ends at n.
LURNO_INLINE void gather_avx2(const limb* a, std::int32_t /* n */, const block_rows& rows,
                              column* low_out, column* high) {
    __m256i low[vectors];
    for (std::int32_t v = 0; v < vectors; ++v) {
        low[v] = _mm256_setzero_si256();
        _mm256_store_si256(reinterpret_cast<__m256i*>(high + 4 * v), low[v]);
    }
    const auto fold = [&] {
        for (std::int32_t v = 0; v < vectors; ++v) {
            auto* const into = reinterpret_cast<__m256i*>(high + 4 * v);
            _mm256_store_si256(
                into, _mm256_add_epi64(_mm256_load_si256(into), _mm256_srli_epi64(low[v], 32)));
            low[v] = _mm256_and_si256(low[v], _mm256_set1_epi64x(static_cast<long long>(low_32)));
        }
    };
    std::int32_t since_fold = 0; // products a column took since its last fold
    for (std::int32_t i = rows.first; i <= rows.last; ++i) {
        if (since_fold == fold_rows) {
            fold();
            since_fold = 0;
        }
        ++since_fold;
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
            const limb* const keep = keep_from + (width - begin);
            for (std::int32_t v = 0; v < vectors; ++v) {
                const __m256i aj = _mm256_cvtepu32_epi64(
                    _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 4 * v)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 4 * v))));
                low[v] = _mm256_add_epi64(low[v], _mm256_mul_epu32(aj, ai));
            }
        }
    }
    fold();
    for (std::int32_t v = 0; v < vectors; ++v)
        _mm256_store_si256(reinterpret_cast<__m256i*>(low_out + 4 * v), low[v]);
}

} // namespace

void square_avx2(const limb* a, std::int32_t n, limb* r, limb* scratch) { // square() checks a, n, r
    static_assert(copy_pad + largest_square + copy_pad <= basecase_scratch_limbs, "the copy fits");
    limb* const padded = scratch + copy_pad;
    for (std::int32_t i = -copy_pad; i < 0; ++i)
        padded[i] = 0;
    for (std::int32_t i = 0; i < n; ++i)
        padded[i] = a[i];
    for (std::int32_t i = n; i < n + copy_pad; ++i)
        padded[i] = 0;
    square_schoolbook<width, gather_avx2>(padded, n, r);
}

} // namespace lurno
