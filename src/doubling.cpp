// Doubling. From F(k-1) and F(k), with s1 = F(k)^2, s0 = F(k-1)^2 and
// e = 2 (-1)^k (Cassini: F(k-1) F(k+1) - F(k)^2 = (-1)^k):
//   F(2k-1) = s1 + s0
//   F(2k)   = 3 s1 - 2 s0 + e
//   F(2k+1) = 4 s1 - s0 + e
// A bit of 0 takes (F(k-1), F(k)) to (F(2k-1), F(2k)), a bit of 1 to
// (F(2k), F(2k+1)): each bit is two squares and one linear pass.
//
// Storage. Every F(j) the pair holds on the way to F(m) is at most F(m) <
// 10^register_capacity <= limb_base^term_limbs. A square is at most the next
// odd term, F(k)^2 <= F(2k-1) <= F(m), so F(k) < limb_base^(term_limbs/2):
// no number squared has more than largest_square limbs. Its square takes
// twice that, and the linear pass one limb more, for 4 s1 - s0 + e < 5 s1 <
// 5 limb_base^(2L) < limb_base^(2L+1). The pair is squared in place, each
// number in the buffer that holds it.
#include "doubling.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define LURNO_INLINE __attribute__((always_inline)) inline
#else
#define LURNO_INLINE inline
#endif

namespace lurno {

namespace {

using column = std::uint64_t;
constexpr column most_64 = std::numeric_limits<column>::max();
constexpr column low_32 = std::numeric_limits<std::uint32_t>::max();
constexpr column largest_limb = limb_base - 1;
constexpr column largest_product = largest_limb * largest_limb;

constexpr std::int32_t pair_limbs = 2 * largest_square + 1;
static_assert(2 * largest_square >= term_limbs, "a square of the largest half holds a whole term");

// The basecase.
//
// A column k gathers the cross products a_i a_j, i < j, i + j = k, in 64
// bits, with the carries deferred. A column whose top 32 bits are cleared
// takes fold_rows more products before it could overflow, so every
// fold_rows rows its high part moves aside, to a column of its own, and the
// low 32 bits stay.
constexpr std::int32_t fold_rows = static_cast<std::int32_t>((most_64 - low_32) / largest_product);
static_assert(fold_rows >= 1, "a folded column takes a product");

// The columns are worked out a block at a time, from the top down: a block
// reads only limbs of a below its top column, so the square can be written
// over a (or above it) as it goes. Its columns stay in vector registers or
// in the first-level cache.

// At the end of a block each column becomes the whole square's column
// V = 2 (cross products) + a_{k/2}^2, split on its own into three limbs,
// V = d0 + d1 limb_base + d2 limb_base^2, which go to limbs k, k+1 and k+2.
// Pairs (i, j) with i + j = k number at most n, so V <= n largest_product,
// d2 < n, and a limb gathers d0 + d1 + d2 < 2 limb_base + largest_square:
// still 32 bits, so the carries wait for one short pass at the end.
// A column's high part gathers at most its sum over 2^32; a column's sum is
// below largest_square largest_product, which itself overflows 64 bits.
constexpr column largest_high = largest_square * ((largest_product >> 32) + 1);
// The split: high = h1 limb_base + h0, y = 2 (h0 2^32 + low) + diagonal.
static_assert(2 * ((largest_limb << 32) + low_32) <= most_64 - largest_product, "y fits 64 bits");
static_assert(largest_high / limb_base <= (most_64 - most_64 / limb_base) / 2 >> 32,
              "the middle limb's sum fits 64 bits");
// With the final pass's carry of at most 2:
static_assert(2 * largest_limb + largest_square + 2 < column{1} << 32,
              "gathered limbs fit 32 bits");

// The rows of a block: rows i with some j in (i, n) where i + j lies in
// [k0, k1), each with the columns it reaches, [begin, end), from j = i + 1
// or the block's first column to j = n - 1 or its last.
struct block_rows {
    std::int32_t k0, k1, first, last;

    block_rows(std::int32_t n, std::int32_t k0_, std::int32_t k1_)
        : k0(k0_), k1(k1_), first(std::max(0, k0_ - (n - 1))), last((k1_ - 2) / 2) {}
    std::int32_t begin(std::int32_t i) const {
        return std::max(k0, 2 * i + 1);
    }
};

// A row's columns end at j = n - 1 or at the block's end.
LURNO_INLINE std::int32_t row_end(std::int32_t n, std::int32_t k1, std::int32_t i) {
    return std::min(k1, i + n);
}

// The portable gathering of a block's cross products: one row at a time
// into columns in memory, low[t] += a_i a_j, written for the compiler to
// vectorize with 32 x 32 -> 64-bit multiplies where the target has vectors.
// Writes every column, folded: low[t] below 2^32.
template <std::int32_t width> struct portable_rows {
    static constexpr std::int32_t columns = width;

    LURNO_INLINE static void fold(column* low, column* high) {
        for (std::int32_t t = 0; t < width; ++t) {
            high[t] += low[t] >> 32;
            low[t] &= low_32;
        }
    }

    // Row i's products into columns [begin, end).
    LURNO_INLINE static void add_row(const limb* a, std::int32_t i, std::int32_t begin,
                                     std::int32_t end, std::int32_t k0, column* low) {
        const limb ai = a[i];
        const limb* const aj = a + (begin - i);
        column* const into = low + (begin - k0);
        for (std::int32_t t = 0; t < end - begin; ++t)
            into[t] += column{ai} * aj[t];
    }

    // Rows go two at a time where they overlap, so that each column is loaded
    // and stored once for two products: without vectors, the loads and stores
    // of the columns are most of the work.
    LURNO_INLINE static void gather(const limb* a, std::int32_t n, const block_rows& rows,
                                    column* low, column* high) {
        std::fill(low, low + width, column{0});
        std::fill(high, high + width, column{0});
        std::int32_t since_fold = 0;
        std::int32_t i = rows.first;
        for (; i + 1 <= rows.last; i += 2) {
            if (since_fold + 2 > fold_rows) {
                fold(low, high);
                since_fold = 0;
            }
            since_fold += 2;
            // Row i + 1 starts two columns and ends one column after row i.
            const std::int32_t begin = rows.begin(i), end = row_end(n, rows.k1, i);
            const std::int32_t next_begin = rows.begin(i + 1),
                               next_end = row_end(n, rows.k1, i + 1);
            add_row(a, i, begin, std::min(next_begin, end), rows.k0, low);
            const limb ai = a[i], next_ai = a[i + 1];
            const limb* const aj = a + (next_begin - i);
            const limb* const next_aj = a + (next_begin - i - 1);
            column* const into = low + (next_begin - rows.k0);
            for (std::int32_t t = 0; t < end - next_begin; ++t)
                into[t] += column{ai} * aj[t] + column{next_ai} * next_aj[t];
            add_row(a, i + 1, std::max(next_begin, end), next_end, rows.k0, low);
        }
        if (i == rows.last) {
            if (since_fold + 1 > fold_rows)
                fold(low, high);
            add_row(a, i, rows.begin(i), row_end(n, rows.k1, i), rows.k0, low);
        }
        fold(low, high);
    }
};

// The limbs below the block's top columns: each column k0 to k1 - 1 of a's
// square split on its own, its three limbs gathered.
template <typename Rows>
LURNO_INLINE void square_block(const limb* a, std::int32_t n, std::int32_t k0, std::int32_t k1,
                               limb* gathered) {
    alignas(64) column low[Rows::columns];
    alignas(64) column high[Rows::columns];
    const std::int32_t width = k1 - k0;
    Rows::gather(a, n, block_rows(n, k0, k1), low, high);
    limb d1_below = 0, d2_below = 0, d2_two_below = 0; // of the columns below
    for (std::int32_t t = 0; t < width; ++t) {
        const std::int32_t k = k0 + t;
        const column diagonal = k % 2 == 0 ? column{a[k / 2]} * a[k / 2] : 0;
        const column h1 = high[t] / limb_base;
        const column h0 = high[t] % limb_base;
        const column y = 2 * ((h0 << 32) + low[t]) + diagonal;
        const column middle = y / limb_base + (h1 << 33);
        gathered[t] = static_cast<limb>(y % limb_base) + d1_below + d2_two_below;
        d2_two_below = d2_below;
        d1_below = static_cast<limb>(middle % limb_base);
        d2_below = static_cast<limb>(middle / limb_base);
    }
    gathered[width] = d1_below + d2_two_below;
    gathered[width + 1] = d2_below;
}

template <typename Rows>
LURNO_INLINE void square_schoolbook(const limb* a, std::int32_t n, limb* r) {
    constexpr std::int32_t width = Rows::columns;
    const std::int32_t columns = 2 * n - 1; // i + j from 0 to 2n - 2
    // Limb 2n - 1 takes only the blocks' spills; limb 2n stays 0, as a^2 <
    // limb_base^(2n). Neither is a limb of a, which ends at n <= 2n - 1.
    r[columns] = 0;
    for (std::int32_t k1 = columns; k1 > 0;) {
        const std::int32_t k0 = (k1 - 1) / width * width;
        limb gathered[width + 2];
        square_block<Rows>(a, n, k0, k1, gathered);
        // Every limb of a that this block reads is read: its limbs go out.
        std::copy(gathered, gathered + (k1 - k0), r + k0);
        r[k1] += gathered[k1 - k0];
        if (k1 + 1 < 2 * n)
            r[k1 + 1] += gathered[k1 - k0 + 1];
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
        r[k] = value - over * limb_base;
    }
}

// Karatsuba's square, in its subtractive form. With a = a0 + a1 B^h, h =
// ceil(n/2), and d = |a1 - a0|:
//   a^2 = a0^2 + (a0^2 + a1^2 - d^2) B^h + a1^2 B^(2h),
// three squares of about half the length instead of one of the whole. The
// middle term is 2 a0 a1 >= 0, below 2 B^n: 2h limbs and a carry. a1^2 goes
// to r[2h, 2n) first, then a0^2 to r[0, 2h), which may be where a1 was.
void karatsuba(const limb* a, std::int32_t n, limb* r, limb* scratch, const squaring& how) {
    const std::int32_t h = (n + 1) / 2;
    const std::int32_t m = n - h; // a1's limbs, m <= h
    const limb* a0 = a;
    const limb* a1 = a + h;
    // d = |a1 - a0| in scratch[0, h), a1 read as h limbs with zeros on top.
    std::int32_t top = h - 1;
    while (top >= 0 && (top < m ? a1[top] : 0) == a0[top])
        --top;
    const bool a1_larger = top >= 0 && (top < m ? a1[top] : 0) > a0[top];
    limb* const d = scratch;
    std::int64_t borrow = 0;
    for (std::int32_t i = 0; i < h; ++i) {
        const std::int64_t x = i < m ? a1[i] : 0;
        std::int64_t difference = (a1_larger ? x - a0[i] : a0[i] - x) - borrow;
        borrow = difference < 0 ? 1 : 0;
        difference += borrow * limb_base;
        d[i] = static_cast<limb>(difference);
    }
    limb* const rest = scratch + 2 * h + 1;
    square(a1, m, r + 2 * h, rest, how);
    square(a0, h, r, rest, how);
    square(d, h, d, rest, how);
    // The middle term into scratch[0, 2h], over d^2, then added at limb h.
    std::int64_t carry = 0;
    for (std::int32_t i = 0; i < 2 * h; ++i) {
        const std::int64_t high_square = i < 2 * m ? r[2 * h + i] : 0;
        std::int64_t value = std::int64_t{r[i]} + high_square - d[i] + carry;
        carry = value < 0 ? -1 : value >= std::int64_t{limb_base} ? 1 : 0;
        value -= carry * limb_base;
        d[i] = static_cast<limb>(value);
    }
    d[2 * h] = static_cast<limb>(carry);
    limb up = 0;
    for (std::int32_t i = h; i < 2 * n; ++i) {
        const limb value = r[i] + (i - h <= 2 * h ? d[i - h] : 0) + up;
        up = value >= limb_base ? 1 : 0;
        r[i] = value - up * limb_base;
    }
}

} // namespace

void square(const limb* a, std::int32_t n, limb* r, limb* scratch, const squaring& how) {
    if (n < how.karatsuba_threshold)
        how.basecase(a, n, r);
    else
        karatsuba(a, n, r, scratch, how);
}

namespace {

// The linear pass: from s1 and s0, of `limbs` limbs, the pair's new low and
// high terms over limbs + 1 limbs, written over s0 and s1. Each output is
// p s1 + q s0 + e for its own coefficients.
struct coefficients {
    std::int64_t p, q, e;
};

// A limb of an output with its carry in: at least -2 largest_limb - 2 and
// below 5 limb_base, so adding `lift` makes it non-negative, and the carry
// out lies in [-2, 4].
constexpr std::int64_t lift = 3 * std::int64_t{limb_base};

LURNO_INLINE limb next_limb(std::int64_t value, std::int64_t& carry) {
    const auto lifted = static_cast<std::uint64_t>(value + lift);
    carry = static_cast<std::int64_t>(lifted / limb_base) - lift / limb_base;
    return static_cast<limb>(lifted % limb_base);
}

void double_step(limb* s0, limb* s1, std::int32_t limbs, coefficients low, coefficients high) {
    std::int64_t low_carry = low.e;
    std::int64_t high_carry = high.e;
    for (std::int32_t i = 0; i < limbs; ++i) {
        const std::int64_t x = s1[i];
        const std::int64_t y = s0[i];
        s0[i] = next_limb(low.p * x + low.q * y + low_carry, low_carry);
        s1[i] = next_limb(high.p * x + high.q * y + high_carry, high_carry);
    }
    s0[limbs] = static_cast<limb>(low_carry);
    s1[limbs] = static_cast<limb>(high_carry);
}

std::int32_t length_of(const limb* x, std::int32_t limbs) {
    while (limbs > 1 && x[limbs - 1] == 0)
        --limbs;
    return limbs;
}

// The decimal text of x, `limbs` limbs with a non-zero top (or the one limb 0).
// Each digit of a limb comes from its own quotient, not from the one before:
// nine digits at once instead of a chain of nine divisions.
std::int32_t to_text(const limb* x, std::int32_t limbs, char* text) {
    constexpr limb powers[limb_digits] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};
    std::int32_t top_digits = 1;
    while (top_digits < limb_digits && x[limbs - 1] >= powers[top_digits])
        ++top_digits;
    for (std::int32_t digit = 0; digit < top_digits; ++digit)
        text[top_digits - 1 - digit] = static_cast<char>('0' + x[limbs - 1] / powers[digit] % 10);
    char* at = text + top_digits;
    for (std::int32_t i = limbs - 2; i >= 0; --i, at += limb_digits)
        for (std::int32_t digit = 0; digit < limb_digits; ++digit)
            at[limb_digits - 1 - digit] = static_cast<char>('0' + x[i] / powers[digit] % 10);
    return top_digits + limb_digits * (limbs - 1);
}

// The run's working memory: the pair, the scratch of the squares, a copy of
// the number being squared with zeros around it, for the basecases that read
// whole vectors past its ends (AVX2's), and at the end the answer's text over
// everything but the term it is made from.
constexpr std::int32_t scratch_limbs = square_scratch(largest_square, min_karatsuba_threshold);
constexpr std::int32_t copy_pad = 32;
union working_storage {
    struct {
        limb high[pair_limbs]; // F(k): at the end, the term
        limb low[pair_limbs];  // F(k-1)
        limb scratch[scratch_limbs];
        limb padded_copy[copy_pad + largest_square + copy_pad];
    } limbs;
    struct {
        limb term[pair_limbs];
        char text[working_text_bytes];
    } answer;
};
alignas(64) working_storage storage;

} // namespace

char* working_memory() {
    return storage.answer.text;
}

std::int32_t write_term(std::int32_t n, char* text, const squaring& how) {
    limb* high = storage.limbs.high;
    limb* low = storage.limbs.low;
    limb* const scratch = storage.limbs.scratch;
    const auto m = static_cast<std::uint32_t>(n) + 1; // t(n) = F(n+1)
    std::int32_t bit = 31;
    while ((m >> bit & 1) == 0)
        --bit;
    // k = 1: F(0) and F(1).
    low[0] = 0;
    high[0] = 1;
    std::int32_t low_length = 1;
    std::int32_t high_length = 1;
    bool k_odd = true;
    while (--bit >= 0) {
        const std::int32_t length = high_length; // F(k-1) <= F(k)
        std::fill(low + low_length, low + length, limb{0});
        square(low, length, low, scratch, how);
        square(high, length, high, scratch, how);
        const std::int64_t e = k_odd ? -2 : 2;
        const coefficients odd{1, 1, 0}, even{3, -2, e}, next_odd{4, -1, e};
        if ((m >> bit & 1) == 0)
            double_step(low, high, 2 * length, odd, even);
        else
            double_step(low, high, 2 * length, even, next_odd);
        low_length = length_of(low, 2 * length + 1);
        high_length = length_of(high, 2 * length + 1);
        k_odd = (m >> bit & 1) == 1;
    }
    return to_text(high, high_length, text);
}

// The basecase for each target. The portable one is the schoolbook above
// as the compiler's baseline builds it.
void basecase_portable(const limb* a, std::int32_t n, limb* r) {
    square_schoolbook<portable_rows<64>>(a, n, r);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#if defined(__clang__)
#define LURNO_AVX512_TARGET "avx512f,avx512dq"
#else
// GCC would otherwise keep to 256-bit vectors.
#define LURNO_AVX512_TARGET "avx512f,avx512dq,prefer-vector-width=512"
#endif

#define LURNO_AVX2 __attribute__((always_inline, target("avx2"))) inline
#define LURNO_AVX512 __attribute__((always_inline, target(LURNO_AVX512_TARGET))) inline

// The gathering with intrinsics: GCC 12 vectorizes the portable rows for
// AVX-512 with full 64-bit multiplies (vpmullq), and neither compiler keeps
// the columns in registers across rows. Here a block's columns stay in
// vector registers, and each row is one broadcast, a 32 x 32 -> 64-bit
// multiply (vpmuludq) and an add for each vector of columns. A row that
// covers only part of the block loads its limbs under a mask, which never
// touches memory outside the lanes it keeps.

// The address of limb `index` of a, which may lie outside a where no lane reads it.
inline const limb* lane_address(const limb* a, std::int32_t index) {
    return reinterpret_cast<const limb*>(reinterpret_cast<std::uintptr_t>(a) +
                                         static_cast<std::uintptr_t>(index) * sizeof(limb));
}

// GCC 12's AVX-512 headers leave the unused part of some results undefined
// on purpose, which its own warning then reports (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

struct avx512_rows {
    static constexpr std::int32_t columns = 64;
    static constexpr std::int32_t vectors = columns / 8;

    LURNO_AVX512 static void fold(__m512i* low, __m512i* high) {
        for (std::int32_t v = 0; v < vectors; ++v) {
            high[v] = _mm512_add_epi64(high[v], _mm512_srli_epi64(low[v], 32));
            low[v] = _mm512_and_si512(low[v], _mm512_set1_epi64(static_cast<long long>(low_32)));
        }
    }

    // A call of its own once a block: the generic code around it cannot take the target in.
    __attribute__((target(LURNO_AVX512_TARGET))) static void gather(const limb* a, std::int32_t n,
                                                                    const block_rows& rows,
                                                                    column* low_out,
                                                                    column* high_out) {
        __m512i low[vectors], high[vectors];
        for (std::int32_t v = 0; v < vectors; ++v)
            low[v] = high[v] = _mm512_setzero_si512();
        std::int32_t since_fold = 0;
        for (std::int32_t i = rows.first; i <= rows.last; ++i) {
            const std::int32_t begin = rows.begin(i) - rows.k0;
            const std::int32_t end = row_end(n, rows.k1, i) - rows.k0;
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
                    const __m512i aj1 =
                        _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(sixteen, 1));
                    low[2 * g] = _mm512_add_epi64(low[2 * g], _mm512_mul_epu32(aj0, ai));
                    low[2 * g + 1] = _mm512_add_epi64(low[2 * g + 1], _mm512_mul_epu32(aj1, ai));
                }
            }
            if (++since_fold == fold_rows) {
                fold(low, high);
                since_fold = 0;
            }
        }
        fold(low, high);
        for (std::int32_t v = 0; v < vectors; ++v) {
            _mm512_store_si512(low_out + 8 * v, low[v]);
            _mm512_store_si512(high_out + 8 * v, high[v]);
        }
    }
};
static_assert(avx512_rows::columns == 64, "the lane mask is one 64-bit word");

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// AVX2 has half the lanes and half the registers: 32 columns, their high
// parts in memory, where a fold every fold_rows rows finds them. It has no
// masked load that qemu emulates safely (it reads the masked-off lanes), so
// its rows read a copy of a with `pad` zeros on each side: every row loads
// whole vectors, the limbs past either end of a come in as zeros, and a row
// that starts inside the block keeps its lanes from `begin` up with a mask.
struct avx2_rows {
    static constexpr std::int32_t columns = 32;
    static constexpr std::int32_t vectors = columns / 4;
    // Row i of a block [k0, k1), k1 <= k0 + columns, reads limbs k0 - i + t
    // for t in [0, columns). From i <= (k1 - 2) / 2 the lowest is at least
    // (k0 - columns + 2) / 2 >= -(columns - 2) / 2; from i >= k0 - (n - 1)
    // the highest is at most n - 1 + columns - 1.
    static constexpr std::int32_t pad = copy_pad;
    static_assert((columns - 2) / 2 <= pad && columns - 1 <= pad, "rows read within the copy");

    // Lane t of the mask that keeps lanes from `begin` up is keep_from[columns - begin + t].
    alignas(32) static constexpr limb keep_from[2 * columns] = {
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
        ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
        ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

    LURNO_AVX2 static void fold(__m256i* low, column* high_out) {
        for (std::int32_t v = 0; v < vectors; ++v) {
            auto* const high = reinterpret_cast<__m256i*>(high_out + 4 * v);
            _mm256_store_si256(
                high, _mm256_add_epi64(_mm256_load_si256(high), _mm256_srli_epi64(low[v], 32)));
            low[v] = _mm256_and_si256(low[v], _mm256_set1_epi64x(static_cast<long long>(low_32)));
        }
    }

    // a is the padded copy's limb 0; the zeros past its end stand for the row ends at n.
    __attribute__((target("avx2"))) static void gather(const limb* a, std::int32_t /* n */,
                                                       const block_rows& rows, column* low_out,
                                                       column* high_out) {
        __m256i low[vectors];
        for (std::int32_t v = 0; v < vectors; ++v) {
            low[v] = _mm256_setzero_si256();
            _mm256_store_si256(reinterpret_cast<__m256i*>(high_out + 4 * v), low[v]);
        }
        std::int32_t since_fold = 0;
        for (std::int32_t i = rows.first; i <= rows.last; ++i) {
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
                    const __m256i aj = _mm256_cvtepu32_epi64(_mm_and_si128(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 4 * v)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 4 * v))));
                    low[v] = _mm256_add_epi64(low[v], _mm256_mul_epu32(aj, ai));
                }
            }
            if (++since_fold == fold_rows) {
                fold(low, high_out);
                since_fold = 0;
            }
        }
        fold(low, high_out);
        for (std::int32_t v = 0; v < vectors; ++v)
            _mm256_store_si256(reinterpret_cast<__m256i*>(low_out + 4 * v), low[v]);
    }
};

__attribute__((target("avx2"))) void basecase_avx2(const limb* a, std::int32_t n, limb* r) {
    constexpr std::int32_t pad = avx2_rows::pad;
    limb* const padded = storage.limbs.padded_copy;
    std::fill(padded, padded + pad, limb{0});
    std::copy(a, a + n, padded + pad);
    std::fill(padded + pad + n, padded + pad + n + pad, limb{0});
    square_schoolbook<avx2_rows>(padded + pad, n, r);
}

__attribute__((target(LURNO_AVX512_TARGET))) void basecase_avx512(const limb* a, std::int32_t n,
                                                                  limb* r) {
    square_schoolbook<avx512_rows>(a, n, r);
}

// What the CPU has and the system saves on a switch, asked of the CPU
// itself: two cpuid leaves and xgetbv. The compiler's own check asks a dozen
// leaves as the program starts, and in a virtual machine each cpuid traps
// to the hypervisor: 1.6 us each on the machine of docs/speed.md.
namespace {

struct cpu_features {
    bool avx2;
    bool avx512; // F with DQ
};

cpu_features features_of_this_cpu() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7)
        return {false, false};
    __cpuid(1, eax, ebx, ecx, edx);
    constexpr unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((ecx & (osxsave | avx)) != (osxsave | avx))
        return {false, false};
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));          // XCR0: the state the system saves
    constexpr unsigned sse_avx_state = 0x6, avx512_state = 0xe6; // and opmask, upper zmm
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    constexpr unsigned avx2 = 1u << 5, avx512f = 1u << 16, avx512dq = 1u << 17;
    const bool has_avx2 = (low & sse_avx_state) == sse_avx_state && (ebx & avx2) != 0;
    const bool has_avx512 = (low & avx512_state) == avx512_state &&
                            (ebx & (avx512f | avx512dq)) == (avx512f | avx512dq);
    return {has_avx2, has_avx512};
}

const cpu_features& this_cpu() {
    static const cpu_features features = features_of_this_cpu();
    return features;
}

} // namespace

bool avx2_supported() {
    return this_cpu().avx2;
}

bool avx512_supported() {
    return this_cpu().avx512;
}

#else

void basecase_avx2(const limb* a, std::int32_t n, limb* r) {
    basecase_portable(a, n, r);
}

void basecase_avx512(const limb* a, std::int32_t n, limb* r) {
    basecase_portable(a, n, r);
}

bool avx2_supported() {
    return false;
}

bool avx512_supported() {
    return false;
}

#endif

} // namespace lurno
