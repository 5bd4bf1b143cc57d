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

// The columns are worked out W at a time, in blocks from the top down: a
// block reads only limbs of a below its top column, so the square can be
// written over a (or above it) as it goes. Its columns and their high parts
// stay in the first-level cache.
constexpr std::int32_t block_columns = 64;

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
static_assert(2 * largest_limb + largest_square + 2 < column{1} << 32, "gathered limbs fit 32 bits");

// One row's products into the block's columns: low[t] += ai a[t] for t in
// [0, count). Written for the compiler to vectorize, with 32 x 32 -> 64-bit
// multiplies, where the target has vectors.
LURNO_INLINE void add_row(column* low, const limb* a, limb ai, std::int32_t count) {
    for (std::int32_t t = 0; t < count; ++t)
        low[t] += column{ai} * a[t];
}

LURNO_INLINE void fold(column* low, column* high, std::int32_t count) {
    for (std::int32_t t = 0; t < count; ++t) {
        high[t] += low[t] >> 32;
        low[t] &= low_32;
    }
}

// The limbs below the block's top columns: columns k0 to k1 - 1 of a's square.
LURNO_INLINE void square_block(const limb* a, std::int32_t n, std::int32_t k0, std::int32_t k1,
                               limb* gathered) {
    column low[block_columns] = {};
    column high[block_columns] = {};
    const std::int32_t width = k1 - k0;
    // Rows i with some j in (i, n) where i + j lies in [k0, k1).
    const std::int32_t first_row = std::max(0, k0 - (n - 1));
    const std::int32_t last_row = (k1 - 2) / 2;
    std::int32_t since_fold = 0;
    for (std::int32_t i = first_row; i <= last_row; ++i) {
        const std::int32_t begin = std::max(k0, 2 * i + 1); // the first column, at j = i + 1
        const std::int32_t end = std::min(k1, i + n);       // past the last, at j = n - 1
        if (end > begin)
            add_row(low + (begin - k0), a + (begin - i), a[i], end - begin);
        if (++since_fold == fold_rows) {
            fold(low, high, width);
            since_fold = 0;
        }
    }
    fold(low, high, width);
    std::fill(gathered, gathered + width + 2, limb{0});
    for (std::int32_t t = 0; t < width; ++t) {
        const std::int32_t k = k0 + t;
        const column diagonal = k % 2 == 0 ? column{a[k / 2]} * a[k / 2] : 0;
        const column h1 = high[t] / limb_base;
        const column h0 = high[t] % limb_base;
        const column y = 2 * ((h0 << 32) + low[t]) + diagonal;
        const column middle = y / limb_base + (h1 << 33);
        gathered[t] += static_cast<limb>(y % limb_base);
        gathered[t + 1] += static_cast<limb>(middle % limb_base);
        gathered[t + 2] += static_cast<limb>(middle / limb_base);
    }
}

LURNO_INLINE void square_schoolbook(const limb* a, std::int32_t n, limb* r) {
    const std::int32_t columns = 2 * n - 1; // i + j from 0 to 2n - 2
    // Limb 2n - 1 takes only the blocks' spills; limb 2n stays 0, as a^2 <
    // limb_base^(2n). Neither is a limb of a, which ends at n <= 2n - 1.
    r[columns] = 0;
    for (std::int32_t k1 = columns; k1 > 0;) {
        const std::int32_t k0 = (k1 - 1) / block_columns * block_columns;
        const std::int32_t width = k1 - k0;
        limb gathered[block_columns + 2];
        square_block(a, n, k0, k1, gathered);
        // Every limb of a that this block reads is read: its limbs go out.
        std::copy(gathered, gathered + width, r + k0);
        r[k1] += gathered[width];
        if (k1 + 1 < 2 * n)
            r[k1 + 1] += gathered[width + 1];
        k1 = k0;
    }
    limb carry = 0; // at most 2: a gathered limb and a carry are below 3 limb_base
    for (std::int32_t k = 0; k < 2 * n; ++k) {
        const limb value = r[k] + carry;
        carry = value / limb_base;
        r[k] = value - carry * limb_base;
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
std::int32_t to_text(const limb* x, std::int32_t limbs, char* text) {
    std::int32_t top_digits = 1;
    for (limb rest = x[limbs - 1] / 10; rest > 0; rest /= 10)
        ++top_digits;
    const std::int32_t size = top_digits + limb_digits * (limbs - 1);
    char* end = text + size; // written from the least significant digit up
    for (std::int32_t i = 0; i < limbs; ++i) {
        limb value = x[i];
        for (std::int32_t digit = 0; digit < (i == limbs - 1 ? top_digits : limb_digits); ++digit) {
            *--end = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    }
    return size;
}

// The run's working memory: the pair, the scratch of the squares, and at the
// end the answer's text over everything but the term it is made from.
constexpr std::int32_t scratch_limbs = square_scratch(largest_square, min_karatsuba_threshold);
union working_storage {
    struct {
        limb high[pair_limbs]; // F(k): at the end, the term
        limb low[pair_limbs];  // F(k-1)
        limb scratch[scratch_limbs];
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
    square_schoolbook(a, n, r);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#if defined(__clang__)
#define LURNO_AVX512_TARGET "avx512f,avx512dq"
#else
// GCC would otherwise keep to 256-bit vectors.
#define LURNO_AVX512_TARGET "avx512f,avx512dq,prefer-vector-width=512"
#endif

__attribute__((target("avx2"))) void basecase_avx2(const limb* a, std::int32_t n, limb* r) {
    square_schoolbook(a, n, r);
}

__attribute__((target(LURNO_AVX512_TARGET))) void basecase_avx512(const limb* a, std::int32_t n,
                                                                   limb* r) {
    square_schoolbook(a, n, r);
}

bool avx2_supported() {
    return __builtin_cpu_supports("avx2");
}

bool avx512_supported() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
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
