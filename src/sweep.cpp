// A sweep holds the two terms as limbs: 64-bit words of nine decimal digits
// each, base 10^9, least significant first, in static working buffers.
//
// k steps of (x, y) -> (y, x + y) make x' = F(k-1) x + F(k) y and
// y' = F(k) x + F(k+1) y (F(1) = F(2) = 1). A period applies that to every
// limb on its own: exactly k additions of the recurrence limb by limb, with
// the carries left in the limbs. At the start of each period the carries
// move on in one pass: every limb keeps its remainder by 10^9 and takes the
// quotient of the limb below, passed up in a register. Apart from that no
// limb depends on another, so a period works on a vector of limbs at a time
// where the target has vectors (see the period functions at the end).
//
// Why the limbs never overflow (the constants below are derived from this,
// and checked by static_assert):
// - A quotient q of a limb v is never too large and at most one too small,
//   so q >= 0 and the remainder v - q 10^9 lies in [0, 2 10^9).
// - If every limb is at most L after a carry, k steps leave it at most
//   F(k+2) L, and the next carry brings it back to at most
//   2 10^9 - 1 + F(k+2) L / 10^9, which is at most L again when
//   L >= (2 10^9 - 1) 10^9 / (10^9 - F(k+2)).
// - A period is as long as that L stays below 2^32, so that a step's
//   products are 32 x 32 -> 64-bit multiplies, and F(k+2) L below 2^63.
// Limbs made from a register's digits are below 10^9 <= L to begin with.
#include "sweep.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define LURNO_INLINE __attribute__((always_inline)) inline
#define LURNO_RESTRICT __restrict
#define LURNO_UNROLL_TWO _Pragma("GCC unroll 2")
#else
#define LURNO_INLINE inline
#define LURNO_RESTRICT
#define LURNO_UNROLL_TWO
#endif

namespace lurno {

namespace {

using limb = std::uint64_t;
constexpr std::int32_t limb_digits = 9;

constexpr limb power_of_ten(std::int32_t exponent) {
    limb power = 1;
    for (std::int32_t i = 0; i < exponent; ++i)
        power *= digit_base;
    return power;
}
constexpr limb limb_base = power_of_ten(limb_digits);

constexpr limb fibonacci(std::int32_t k) {
    limb previous = 1; // F(-1)
    limb current = 0;  // F(0)
    for (std::int32_t i = 0; i < k; ++i) {
        const limb next = previous + current;
        previous = current;
        current = next;
    }
    return current;
}

constexpr limb largest_remainder = 2 * limb_base - 1;
constexpr limb most_32 = std::numeric_limits<std::uint32_t>::max();
constexpr limb most_63 = static_cast<limb>(std::numeric_limits<std::int64_t>::max());

// The least L that a carry keeps limbs within across periods of k steps
// (see the top of this file); valid where F(k+2) < 10^9.
constexpr limb carried_bound(std::int32_t k) {
    const limb room = limb_base - fibonacci(k + 2);
    return (largest_remainder * limb_base + room - 1) / room;
}

constexpr bool period_fits(std::int32_t k) {
    return fibonacci(k + 2) < limb_base && carried_bound(k) <= most_32 &&
           fibonacci(k + 2) <= most_63 / carried_bound(k) && fibonacci(k + 1) <= most_32;
}

constexpr std::int32_t longest_period() {
    std::int32_t k = 1;
    while (period_fits(k + 1))
        ++k;
    return k;
}

// Steps a period takes; limbs after a carry, and after a period, at most:
constexpr std::int32_t period = longest_period();
constexpr limb carried_largest = carried_bound(period);
constexpr limb period_largest = fibonacci(period + 2) * carried_largest;
constexpr limb quotient_largest = period_largest / limb_base;

static_assert(largest_remainder * limb_base / limb_base == largest_remainder, "no overflow");
static_assert(largest_remainder + quotient_largest <= carried_largest, "a carry keeps L");
static_assert(carried_largest <= most_32 && period_largest <= most_63, "limbs fit");
static_assert(quotient_largest <= most_32 && limb_base <= most_32, "32-bit products");
static_assert(period == 41, "the README describes periods of 41 steps");

// The quotients by 10^9, one kind per target (the functions are at the end
// of this file): each is never too large and at most one too small, for
// every limb up to period_largest.

// In double precision, where the target converts 64-bit integers to double
// and back (AVX-512 DQ): the limb converted, times 1/10^9 made a little
// smaller, truncated. With u = 2^-53, converting and multiplying each err by
// a factor within (1 - u, 1 + u), and `inverse` is at most
// 10^-9 (1 + u)^2 (1 - 2^-50) < 10^-9 / (1 + u)^2: the product never
// exceeds v / 10^9. It falls short by less than (v / 10^9) 2^-48 < 1.
struct double_quotient {
    static constexpr double inverse = 1.0 / static_cast<double>(limb_base) * (1.0 - 0x1p-50);
    static_assert(static_cast<double>(quotient_largest) < 0x1p48, "the shortfall is below 1");
    static_assert(period_largest <= most_63, "limbs convert as signed integers");
};

// Where the target has fused multiply-adds but converts no 64-bit integer to
// double (AVX2). w = v >> shift goes into the mantissa of 2^52 as it is
// (d = 2^52 + w exactly), and one fused multiply-add gives
// d c + a = m + w c - 1/2 exactly, with c = n / 2^52 for
// n = floor(2^(52+shift) / 10^9), a = m - n - 1/2 and m = 2^52 + 2^32.
// Rounded to the nearest double, between 2^52 and 2^53 where doubles are the
// integers, that is m + round(w c - 1/2), whose bits are m's plus
// q = round(w c - 1/2):
// - q <= w c <= v / 10^9, an integer: never too large;
// - q >= w c - 1 > v / 10^9 - 1 - ((2^shift - 1) / 10^9 + w 2^-52) > v / 10^9 - 2;
// - q >= 0: at w c - 1/2 = -1/2 the tie goes to m, whose mantissa is even.
// The low 32 bits of m's bits are 0, so those of the result are q itself
// (q < 2^32): the 32-bit multiplies that use q, and a limb made from it,
// need not subtract m's bits.
struct fma_quotient {
    static constexpr std::int32_t shift = 20;
    static constexpr limb two_52 = limb{1} << 52;
    static constexpr limb bits_of_two_52 = limb{1023 + 52} << 52; // biased exponent, mantissa 0
    // floor(2^52 2^shift / 10^9), by long division: each part fits 64 bits.
    static constexpr limb n =
        (two_52 / limb_base << shift) + (two_52 % limb_base << shift) / limb_base;
    static constexpr limb m = two_52 + (limb{1} << 32);
    static constexpr limb bits_of_m = bits_of_two_52 + (m - two_52);
    static constexpr double c = static_cast<double>(n) / static_cast<double>(two_52);
    static constexpr double a = static_cast<double>(m - n) - 0.5;

    static_assert(limb_base << shift >> shift == limb_base, "the long division fits");
    static_assert(n < two_52 / 2 && n > m - two_52, "n and the addend are exact doubles");
    static_assert(static_cast<std::uint32_t>(bits_of_m) == 0, "q in the low 32 bits");
    static_assert((period_largest >> shift) < two_52, "w fits the mantissa");
    static_assert(static_cast<double>((limb{1} << shift) - 1) / static_cast<double>(limb_base) +
                          static_cast<double>(period_largest >> shift) / 0x1p52 <
                      1.0,
                  "at most one too small");
};

// In integers, for every target: the high half of v times
// floor(2^64 / 10^9), or, without 128-bit integers, the exact quotient.
// floor(2^64 / 10^9) <= 2^64 / 10^9 makes it never too large, and it falls
// short of v / 10^9 by less than v / 2^64 < 1.
LURNO_INLINE limb wide_quotient(limb v) {
#if defined(__SIZEOF_INT128__)
    __extension__ using wide = unsigned __int128;
    constexpr limb inverse = std::numeric_limits<limb>::max() / limb_base;
    return static_cast<limb>((static_cast<wide>(v) * inverse) >> 64);
#else
    return v / limb_base;
#endif
}

// The products of `steps` steps: F(steps - 1), F(steps), F(steps + 1).
struct step_matrix {
    std::uint32_t before, at, after;
};

step_matrix matrix_for(std::int32_t steps) {
    static constexpr auto table = [] {
        std::array<std::uint32_t, period + 2> f{};
        for (std::int32_t k = 0; k < period + 2; ++k)
            f[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(fibonacci(k));
        return f;
    }();
    const auto s = static_cast<std::size_t>(steps);
    return {table[s - 1], table[s], table[s + 1]};
}

// A period works on its limbs as vectors, in groups of group_vectors
// vectors. In a group of vectors of L lanes, lane j of vector w holds limb
// group_vectors j + w: the limb below each limb of vector w >= 1 is in the
// same lane of vector w - 1, so that quotients pass up from vector to
// vector without moving across lanes, and only vector 0 takes the top
// vector's quotients moved up one lane. With one lane the limbs lie in order.
constexpr std::int32_t group_vectors = 8;
constexpr std::int32_t widest_group = group_vectors * 4; // AVX2's vectors of four limbs

template <std::int32_t lanes> constexpr std::int32_t slot(std::int32_t i) {
    constexpr std::int32_t group = group_vectors * lanes;
    const std::int32_t in_group = i % group;
    return i - in_group + in_group % group_vectors * lanes + in_group / group_vectors;
}

constexpr std::int32_t whole_groups(std::int32_t limbs) {
    return (limbs + widest_group - 1) / widest_group * widest_group;
}

// One buffer of limbs for each term, worked on in place, with room for
// whole groups: a period may work on limbs past its count, which stay 0.
constexpr std::int32_t most_limbs = (register_capacity + limb_digits - 1) / limb_digits;
alignas(64) limb buffers[2][whole_groups(most_limbs)];

// Puts limbs 0 to count - 1 from their order into the groups' order, or back.
template <std::int32_t lanes> void to_groups(limb* limbs, std::int32_t count) {
    constexpr std::int32_t group = group_vectors * lanes;
    for (std::int32_t start = 0; lanes > 1 && start < count; start += group) {
        limb in_order[group];
        std::copy(limbs + start, limbs + start + group, in_order);
        for (std::int32_t i = 0; i < group; ++i)
            limbs[start + slot<lanes>(i)] = in_order[i];
    }
}

template <std::int32_t lanes> void from_groups(limb* limbs, std::int32_t count) {
    constexpr std::int32_t group = group_vectors * lanes;
    for (std::int32_t start = 0; lanes > 1 && start < count; start += group) {
        limb in_order[group];
        for (std::int32_t i = 0; i < group; ++i)
            in_order[i] = limbs[start + slot<lanes>(i)];
        std::copy(in_order, in_order + group, limbs + start);
    }
}

// A bound on the digits of a term `steps` steps on from terms of at most
// `length` digits, within capacity: x, y < 10^length give at most
// F(steps + 2) 10^length < phi^(steps + 1) 10^length, and log10 phi < 0.209.
std::int32_t digits_after(std::int32_t length, std::int32_t steps) {
    return std::min(length + (steps + 1) * 209 / 1000 + 1, register_capacity);
}

std::int32_t limbs_for(std::int32_t digits) {
    return (digits + limb_digits - 1) / limb_digits;
}

// The two terms in limbs 0 to count - 1 of x and y, 0 from there to the end
// of the last group.
struct limb_terms {
    limb* x = buffers[0];
    limb* y = buffers[1];

    explicit limb_terms(std::int32_t count) {
        std::fill(x, x + whole_groups(count), limb{0});
        std::fill(y, y + whole_groups(count), limb{0});
    }
};

// One period of `steps` steps over limbs 0 to count - 1 (and past it to the
// end of a group), in place: each limb takes its carries, then the steps'
// products. The quotients pass up to the next limbs in registers. One per
// target, at the end of this file, each with the lanes of its layout.
using period_function = void (*)(limb* x, limb* y, std::int32_t count, step_matrix m);

// Moves the terms, of at most `length` digits, on by `steps`; each period
// works only on the limbs its terms can reach.
template <period_function run_period>
void advance(limb_terms& terms, std::int32_t length, std::int32_t steps) {
    for (std::int32_t done = 0; done < steps;) {
        const std::int32_t now = std::min(period, steps - done);
        done += now;
        run_period(terms.x, terms.y, limbs_for(digits_after(length, done)), matrix_for(now));
    }
}

// Resolves every carry, one limb after another: each limb then holds its nine digits.
void settle(limb* limbs, std::int32_t count) {
    limb carry = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const limb value = limbs[i] + carry;
        carry = value / limb_base;
        limbs[i] = value % limb_base;
    }
}

// Limbs 0 to count - 1 from the register's digits; above its length they are 0.
void to_limbs(const digit_register& r, limb* to, std::int32_t count) {
    const std::int32_t length = r[0];
    for (std::int32_t i = 0; i < count; ++i) {
        limb value = 0;
        for (std::int32_t j = std::min(limb_digits * (i + 1), length); j > limb_digits * i; --j)
            value = value * digit_base + static_cast<limb>(r[j]);
        to[i] = value;
    }
}

// Digits 1 to highest of the register from settled limbs, and its length.
void from_limbs(const limb* from, digit_register& r, std::int32_t highest) {
    for (std::int32_t i = 0; limb_digits * i < highest; ++i) {
        limb value = from[i];
        for (std::int32_t j = limb_digits * i + 1; j <= std::min(limb_digits * (i + 1), highest);
             ++j) {
            r[j] = static_cast<std::int32_t>(value % digit_base);
            value /= digit_base;
        }
    }
    while (highest > 0 && r[highest] == 0)
        --highest;
    r[0] = highest;
}

// The decimal text of settled limbs 0 to count - 1: the top non-zero limb
// without leading zeros, every other with all nine digits.
std::int32_t to_text(const limb* from, std::int32_t count, char* text) {
    std::int32_t top = count - 1;
    while (top > 0 && from[top] == 0)
        --top;
    std::int32_t top_digits = 1;
    for (limb rest = from[top] / digit_base; rest > 0; rest /= digit_base)
        ++top_digits;
    const std::int32_t size = top_digits + limb_digits * top;
    char* end = text + size; // written from the least significant digit up
    for (std::int32_t i = 0; i <= top; ++i) {
        limb value = from[i];
        for (std::int32_t d = 0; d < (i == top ? top_digits : limb_digits); ++d) {
            *--end = static_cast<char>('0' + value % digit_base);
            value /= digit_base;
        }
    }
    return size;
}

// The whole sweep with the given period and its layout's lanes.
template <period_function run_period, std::int32_t lanes>
void sweep_limbs(digit_register& older, digit_register& newer, std::int32_t steps) {
    const std::int32_t length = newer[0];
    const std::int32_t highest = digits_after(length, steps);
    const std::int32_t count = limbs_for(highest);
    limb_terms terms(count);
    to_limbs(older, terms.x, count);
    to_limbs(newer, terms.y, count);
    to_groups<lanes>(terms.x, count);
    to_groups<lanes>(terms.y, count);
    advance<run_period>(terms, length, steps);
    from_groups<lanes>(terms.x, count);
    from_groups<lanes>(terms.y, count);
    settle(terms.x, count);
    settle(terms.y, count);
    from_limbs(terms.x, older, highest);
    from_limbs(terms.y, newer, highest);
}

// The run's one pass with the given period and its layout's lanes, from
// t(1) and t(2), one digit each: limb 0 is in slot 0 in every layout.
template <period_function run_period, std::int32_t lanes>
std::int32_t write_limbs(std::int32_t n, char* text) {
    const std::int32_t steps = std::max(n - 2, 0);
    const std::int32_t count = limbs_for(digits_after(1, steps));
    limb_terms terms(count);
    static_assert(slot<lanes>(0) == 0, "limb 0 comes first");
    terms.x[0] = 1;
    terms.y[0] = 2;
    advance<run_period>(terms, 1, steps);
    limb* const term = n == 1 ? terms.x : terms.y;
    from_groups<lanes>(term, count);
    settle(term, count);
    return to_text(term, count, text);
}

// The portable period: one limb at a time, for the compiler to schedule. A
// 32 x 32 -> 64-bit multiply, as every target has, makes the products: the
// limbs after a carry are below 2^32, and so are the steps' constants.
LURNO_INLINE limb times(limb a, std::uint32_t b) {
    return static_cast<limb>(static_cast<std::uint32_t>(a)) * b;
}

// A limb's remainder and the quotient of the limb below it, one limb after another.
struct portable_carries {
    limb quotient_below = 0;

    LURNO_INLINE limb take(limb v) {
        const limb quotient = wide_quotient(v);
        const limb kept = v - times(quotient, limb_base) + quotient_below;
        quotient_below = quotient;
        return kept;
    }
};

void period_portable(limb* LURNO_RESTRICT x_limbs, limb* LURNO_RESTRICT y_limbs, std::int32_t count,
                     step_matrix m) {
    portable_carries x_carries, y_carries;
    LURNO_UNROLL_TWO for (std::int32_t i = 0; i < count; ++i) {
        const limb x = x_carries.take(x_limbs[i]);
        const limb y = y_carries.take(y_limbs[i]);
        x_limbs[i] = times(x, m.before) + times(y, m.at);
        y_limbs[i] = times(x, m.at) + times(y, m.after);
    }
}

} // namespace

void sweep_portable(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_limbs<period_portable, 1>(older, newer, steps);
}

std::int32_t write_term_portable(std::int32_t n, char* text) {
    return write_limbs<period_portable, 1>(n, text);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// The same period a vector of limbs at a time, with intrinsics: GCC 12 makes
// a 32 x 32 -> 64-bit multiply of 64-bit lanes a full 64-bit one (three
// multiplies on AVX2, vpmullq on AVX-512) where vpmuludq is one, and
// vectorizes no bit-level quotient. The loop above left to its vectorizer
// took 1,500 us for t(47845) on AVX2 and 230 us on AVX-512; these take
// about 300 us and 180 us (AMD EPYC, Zen 5).

#if defined(__clang__)
#define LURNO_AVX512_TARGET "avx512f,avx512dq"
#else
// GCC would otherwise keep to 256-bit vectors.
#define LURNO_AVX512_TARGET "avx512f,avx512dq,prefer-vector-width=512"
#endif
#define LURNO_AVX2 __attribute__((always_inline, target("avx2,fma"))) inline
#define LURNO_AVX512 __attribute__((always_inline, target(LURNO_AVX512_TARGET))) inline

namespace {

// The bits of m + q: q in the low 32 bits.
LURNO_AVX2 __m256i quotient_avx2(__m256i v) {
    const __m256i w = _mm256_srli_epi64(v, fma_quotient::shift);
    const __m256i bits = _mm256_or_si256(w, _mm256_set1_epi64x(fma_quotient::bits_of_two_52));
    const __m256d rounded =
        _mm256_fmadd_pd(_mm256_castsi256_pd(bits), _mm256_set1_pd(fma_quotient::c),
                        _mm256_set1_pd(fma_quotient::a));
    return _mm256_castpd_si256(rounded);
}

// A vector of limbs' remainders plus the quotients of the limbs below them,
// in groups (see slot). Only the low 32 bits of each lane are the limb: the
// high ones hold what is left of m's bits, which no 32-bit multiply reads.
struct avx2_carries {
    __m256i rotated_top;  // the last group's top quotients moved up a lane: its top one in lane 0
    __m256i top_quotient; // this group's top quotients, made once for start_group and take
    __m256i below;        // the quotients below the next vector's limbs

    // Below vector 0: the top vector's quotients moved up one lane, the last
    // group's top one into lane 0.
    LURNO_AVX2 void start_group(__m256i top) {
        top_quotient = quotient_avx2(top);
        const __m256i rotated = _mm256_permute4x64_epi64(top_quotient, _MM_SHUFFLE(2, 1, 0, 3));
        below = _mm256_blend_epi32(rotated, rotated_top, 0b11);
        rotated_top = rotated;
    }

    // Vector w of the group.
    LURNO_AVX2 __m256i take(__m256i v, std::int32_t w) {
        const __m256i quotient = w == group_vectors - 1 ? top_quotient : quotient_avx2(v);
        const __m256i taken = _mm256_mul_epu32(quotient, _mm256_set1_epi64x(limb_base));
        const __m256i kept = _mm256_add_epi64(_mm256_sub_epi64(v, taken), below);
        below = quotient;
        return kept;
    }
};

__attribute__((target("avx2,fma"))) void period_avx2(limb* x_limbs, limb* y_limbs,
                                                     std::int32_t count, step_matrix m) {
    constexpr std::int32_t width = 4;
    const __m256i before = _mm256_set1_epi64x(m.before);
    const __m256i at = _mm256_set1_epi64x(m.at);
    const __m256i after = _mm256_set1_epi64x(m.after);
    const __m256i zero = _mm256_setzero_si256();
    avx2_carries x_carries{zero, zero, zero}, y_carries{zero, zero, zero};
    for (std::int32_t start = 0; start < count; start += group_vectors * width) {
        auto* const x_group = reinterpret_cast<__m256i*>(x_limbs + start);
        auto* const y_group = reinterpret_cast<__m256i*>(y_limbs + start);
        x_carries.start_group(_mm256_load_si256(x_group + group_vectors - 1));
        y_carries.start_group(_mm256_load_si256(y_group + group_vectors - 1));
        for (std::int32_t w = 0; w < group_vectors; ++w) {
            const __m256i x = x_carries.take(_mm256_load_si256(x_group + w), w);
            const __m256i y = y_carries.take(_mm256_load_si256(y_group + w), w);
            _mm256_store_si256(x_group + w, _mm256_add_epi64(_mm256_mul_epu32(x, before),
                                                             _mm256_mul_epu32(y, at)));
            _mm256_store_si256(
                y_group + w, _mm256_add_epi64(_mm256_mul_epu32(x, at), _mm256_mul_epu32(y, after)));
        }
    }
}

// GCC 12's AVX-512 headers leave the unused result of a multiply undefined
// on purpose, which its own warning then reports (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

LURNO_AVX512 __m512i quotient_avx512(__m512i v) {
    return _mm512_cvttpd_epi64(
        _mm512_mul_pd(_mm512_cvtepi64_pd(v), _mm512_set1_pd(double_quotient::inverse)));
}

struct avx512_carries {
    __m512i quotient_below; // of the vector below

    LURNO_AVX512 __m512i take(__m512i v) {
        const __m512i quotient = quotient_avx512(v);
        const __m512i below = _mm512_alignr_epi64(quotient, quotient_below, 7);
        quotient_below = quotient;
        const __m512i taken = _mm512_mul_epu32(quotient, _mm512_set1_epi64(limb_base));
        return _mm512_add_epi64(_mm512_sub_epi64(v, taken), below);
    }
};

__attribute__((target(LURNO_AVX512_TARGET))) void period_avx512(limb* x_limbs, limb* y_limbs,
                                                                std::int32_t count, step_matrix m) {
    constexpr std::int32_t width = 8;
    const __m512i before = _mm512_set1_epi64(m.before);
    const __m512i at = _mm512_set1_epi64(m.at);
    const __m512i after = _mm512_set1_epi64(m.after);
    avx512_carries x_carries{_mm512_setzero_si512()}, y_carries{_mm512_setzero_si512()};
    for (std::int32_t i = 0; i < count; i += width) {
        const __m512i x = x_carries.take(_mm512_load_si512(x_limbs + i));
        const __m512i y = y_carries.take(_mm512_load_si512(y_limbs + i));
        _mm512_store_si512(x_limbs + i,
                           _mm512_add_epi64(_mm512_mul_epu32(x, before), _mm512_mul_epu32(y, at)));
        _mm512_store_si512(y_limbs + i,
                           _mm512_add_epi64(_mm512_mul_epu32(x, at), _mm512_mul_epu32(y, after)));
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace

void sweep_avx2(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_limbs<period_avx2, 4>(older, newer, steps);
}

std::int32_t write_term_avx2(std::int32_t n, char* text) {
    return write_limbs<period_avx2, 4>(n, text);
}

void sweep_avx512(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_limbs<period_avx512, 1>(older, newer, steps);
}

std::int32_t write_term_avx512(std::int32_t n, char* text) {
    return write_limbs<period_avx512, 1>(n, text);
}

bool avx2_supported() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool avx512_supported() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

#else

void sweep_avx2(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_portable(older, newer, steps);
}

void sweep_avx512(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_portable(older, newer, steps);
}

std::int32_t write_term_avx2(std::int32_t n, char* text) {
    return write_term_portable(n, text);
}

std::int32_t write_term_avx512(std::int32_t n, char* text) {
    return write_term_portable(n, text);
}

bool avx2_supported() {
    return false;
}

bool avx512_supported() {
    return false;
}

#endif

} // namespace lurno
