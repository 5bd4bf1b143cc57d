// The AVX-512 basecase (F and DQ), compiled for them. GCC 12 vectorizes the
// portable rows for AVX-512 with full 64-bit multiplies (vpmullq), and
// neither compiler keeps the columns in registers across rows. Here a
// block's 64 columns and their high parts stay in vector registers, and each
// row is one broadcast, a 32 x 32 -> 64-bit multiply (vpmuludq) and an add
// for each vector of columns. A row that covers only part of the block loads
// its limbs under a mask, which never touches memory outside the lanes it
// keeps.
#include "basecases.h"
#include "schoolbook.h"

#include <cstdint>
#include <immintrin.h>

namespace lurno {

namespace {

// The address of limb `index` of a, which may lie outside a where no lane reads it.
LURNO_INLINE const limb* lane_address(const limb* a, std::int32_t index) {
    return reinterpret_cast<const limb*>(reinterpret_cast<std::uintptr_t>(a) +
                                         static_cast<std::uintptr_t>(index) * sizeof(limb));
}

struct avx512_rows {
    static constexpr std::int32_t columns = 64;
    static constexpr std::int32_t rows_at_once = 1;
    static constexpr std::int32_t vectors = columns / 8;
    static_assert(columns == 64, "the lane mask is one 64-bit word");

    __m512i low[vectors];
    __m512i high[vectors];
    column* const low_out;
    column* const high_out;

    LURNO_INLINE avx512_rows(column* low_, column* high_) : low_out(low_), high_out(high_) {
        for (std::int32_t v = 0; v < vectors; ++v)
            low[v] = high[v] = _mm512_setzero_si512();
    }

    LURNO_INLINE void add_row(const limb* a, std::int32_t n, const block_rows& rows,
                              std::int32_t i) {
        const std::int32_t begin = rows.begin(i) - rows.k0;
        const std::int32_t end = rows.end(n, i) - rows.k0;
        const __m512i ai = _mm512_set1_epi64(a[i]);
        const limb* const window = lane_address(a, rows.k0 - i); // limb j at column j + i
        if (begin == 0 && end == columns) {
            for (std::int32_t v = 0; v < vectors; ++v) {
                const __m512i aj = _mm512_cvtepu32_epi64(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 8 * v)));
                low[v] = _mm512_add_epi64(low[v], _mm512_mul_epu32(aj, ai));
            }
        } else if (end > begin) {
            const std::uint64_t lanes =
                (end == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1) &
                ~((std::uint64_t{1} << begin) - 1);
            for (std::int32_t g = 0; g < vectors / 2; ++g) {
                const __m512i sixteen = _mm512_maskz_loadu_epi32(
                    static_cast<__mmask16>(lanes >> (16 * g)), window + 16 * g);
                const __m512i aj0 = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(sixteen));
                const __m512i aj1 = _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(sixteen, 1));
                low[2 * g] = _mm512_add_epi64(low[2 * g], _mm512_mul_epu32(aj0, ai));
                low[2 * g + 1] = _mm512_add_epi64(low[2 * g + 1], _mm512_mul_epu32(aj1, ai));
            }
        }
    }

    LURNO_INLINE void fold() {
        for (std::int32_t v = 0; v < vectors; ++v) {
            high[v] = _mm512_add_epi64(high[v], _mm512_srli_epi64(low[v], 32));
            low[v] = _mm512_and_si512(low[v], _mm512_set1_epi64(static_cast<long long>(low_32)));
        }
    }

    LURNO_INLINE void store() const {
        for (std::int32_t v = 0; v < vectors; ++v) {
            _mm512_store_si512(low_out + 8 * v, low[v]);
            _mm512_store_si512(high_out + 8 * v, high[v]);
        }
    }
};

} // namespace

void basecase_avx512(const limb* a, std::int32_t n, limb* r, limb* /* scratch */) {
    square_schoolbook<avx512_rows>(a, n, r);
}

} // namespace lurno
