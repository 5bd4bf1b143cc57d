// A sweep holds the two terms as limbs: 32-bit words of four digits each,
// base 10,000, least significant first, in static working buffers. A step
// adds limb to limb and leaves the carries where they are, so that a limb
// depends on no other and the compiler gives the steps whatever vector lanes
// the target has. Every `period` steps the carries move on, in one pass: each
// limb keeps its value mod 10,000 and takes the value / 10,000 of the limb
// below.
//
// Why the limbs never overflow: k steps from x, y <= B reach at most
// F(k + 2) B, so a limb that starts a period of 18 steps at most 30,909 ends
// it at most F(20) 30,909 = 6,765 * 30,909 < 2^32, and the pass of carries
// brings it back to at most 9,999 + 6,765 * 30,909 / 10,000 = 30,908. Only
// the writing back resolves the carries fully.
#include "sweep.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__GNUC__) || defined(__clang__)
#define LURNO_INLINE __attribute__((always_inline)) inline
#define LURNO_RESTRICT __restrict
#define LURNO_UNROLLED _Pragma("GCC unroll 32")
#else
#define LURNO_INLINE inline
#define LURNO_RESTRICT
#define LURNO_UNROLLED
#endif

namespace lurno {

namespace {

using limb = std::uint32_t;
constexpr std::int32_t limb_digits = 4;
constexpr limb limb_base = 10000;
constexpr std::int32_t most_limbs = (register_capacity + limb_digits - 1) / limb_digits;
constexpr std::int32_t period = 18;
constexpr std::uint64_t largest_start = 30909;
constexpr std::uint64_t period_growth = 6765; // F(period + 2)
static_assert(period_growth * largest_start <= UINT32_MAX &&
                  limb_base - 1 + period_growth * largest_start / limb_base <= largest_start,
              "limbs stay in 32 bits");

// Two buffers for each term, read from and written to by turns. Each starts
// after `below` zero limbs, so that limb -1 reads as 0 and limbs stay aligned.
constexpr std::int32_t below = 32;
alignas(64) limb buffers[4][below + most_limbs];

// A bound on the digits of a term `steps` steps on from terms of at most
// `length` digits, within capacity: x, y < 10^length give at most
// F(steps + 2) 10^length < phi^(steps + 1) 10^length, and log10 phi < 0.209.
std::int32_t digits_after(std::int32_t length, std::int32_t steps) {
    return std::min(length + (steps + 1) * 209 / 1000 + 1, register_capacity);
}

std::int32_t limbs_for(std::int32_t digits) {
    return (digits + limb_digits - 1) / limb_digits;
}

// Limbs 0 to count - 1 from the register's digits; a digit above `highest` reads as 0.
LURNO_INLINE void to_limbs(const digit_register& r, limb* LURNO_RESTRICT to, std::int32_t count,
                           std::int32_t highest) {
    const std::int32_t whole = highest / limb_digits;
    for (std::int32_t i = 0; i < whole; ++i) {
        const std::int32_t* d = r + limb_digits * i + 1;
        to[i] =
            static_cast<limb>(d[0] + digit_base * (d[1] + digit_base * (d[2] + digit_base * d[3])));
    }
    for (std::int32_t i = whole; i < count; ++i) {
        limb value = 0;
        for (std::int32_t j = limb_digits * (i + 1); j > limb_digits * i; --j)
            value = value * digit_base + static_cast<limb>(j <= highest ? r[j] : 0);
        to[i] = value;
    }
}

// Digits 1 to highest of the register from limbs of at most 10,002 (see
// sweep_limbs), the last carries resolved one limb after another.
LURNO_INLINE void from_limbs(const limb* from, std::int32_t count, digit_register& r,
                             std::int32_t highest) {
    limb carry = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        limb value = from[i] + carry;
        carry = value >= limb_base ? 1 : 0;
        value -= carry * limb_base;
        for (std::int32_t j = limb_digits * i + 1; j <= limb_digits * (i + 1); ++j) {
            if (j <= highest)
                r[j] = static_cast<std::int32_t>(value % digit_base);
            value /= digit_base;
        }
    }
}

// Finds the length by scanning down from the highest digit the sweep wrote.
void set_length(digit_register& r, std::int32_t highest) {
    while (highest > 0 && r[highest] == 0)
        --highest;
    r[0] = highest;
}

// One period of `steps` steps over limbs 0 to count - 1: each limb takes its
// carries, then the steps add limb to limb, all in registers.
template <std::int32_t steps>
LURNO_INLINE void run_period(const limb* LURNO_RESTRICT older, const limb* LURNO_RESTRICT newer,
                             limb* LURNO_RESTRICT older_out, limb* LURNO_RESTRICT newer_out,
                             std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        auto x = static_cast<limb>(older[i] % limb_base + older[i - 1] / limb_base);
        auto y = static_cast<limb>(newer[i] % limb_base + newer[i - 1] / limb_base);
        LURNO_UNROLLED for (std::int32_t k = 0; k < steps; ++k) {
            const auto sum = static_cast<limb>(x + y);
            x = y;
            y = sum;
        }
        older_out[i] = x;
        newer_out[i] = y;
    }
}

// The same with the count of steps, 1 to period, known only at run time:
// each count gets its own unrolled loop.
template <std::int32_t... counts>
LURNO_INLINE void run_period(std::int32_t steps, const limb* older, const limb* newer,
                             limb* older_out, limb* newer_out, std::int32_t count,
                             std::integer_sequence<std::int32_t, counts...>) {
    ((steps == counts + 1 ? run_period<counts + 1>(older, newer, older_out, newer_out, count)
                          : void()),
     ...);
}

// The whole sweep, inlined into one function per target so that the
// compiler vectorizes it for that target.
LURNO_INLINE void sweep_limbs(digit_register& older, digit_register& newer, std::int32_t steps) {
    const std::int32_t length = newer[0];
    const std::int32_t highest = digits_after(length, steps);
    const std::int32_t count = limbs_for(highest);
    limb* older_in = buffers[0] + below;
    limb* newer_in = buffers[1] + below;
    limb* older_out = buffers[2] + below;
    limb* newer_out = buffers[3] + below;
    to_limbs(older, older_in, count, highest);
    to_limbs(newer, newer_in, count, highest);
    std::fill(older_out, older_out + count, limb{0});
    std::fill(newer_out, newer_out + count, limb{0});
    // Each period works only on the limbs its terms can reach.
    for (std::int32_t done = 0; done < steps;) {
        const std::int32_t now = std::min(period, steps - done);
        done += now;
        run_period(now, older_in, newer_in, older_out, newer_out,
                   limbs_for(digits_after(length, done)),
                   std::make_integer_sequence<std::int32_t, period>{});
        std::swap(older_in, older_out);
        std::swap(newer_in, newer_out);
    }
    // Two passes of carries alone bring limbs of at most 6,765 * 30,909 to at
    // most 9,999 + 20,909, then to at most 9,999 + 3: what is left of a carry is 0 or 1.
    for (std::int32_t pass = 0; pass < 2; ++pass) {
        run_period<0>(older_in, newer_in, older_out, newer_out, count);
        std::swap(older_in, older_out);
        std::swap(newer_in, newer_out);
    }
    from_limbs(older_in, count, older, highest);
    from_limbs(newer_in, count, newer, highest);
    set_length(older, highest);
    set_length(newer, highest);
}

} // namespace

void sweep_portable(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_limbs(older, newer, steps);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#if defined(__clang__)
#define LURNO_AVX512_TARGET "avx512f,avx512bw"
#else
// GCC would otherwise keep to 256-bit vectors.
#define LURNO_AVX512_TARGET "avx512f,avx512bw,prefer-vector-width=512"
#endif

__attribute__((target("avx2"))) void sweep_avx2(digit_register& older, digit_register& newer,
                                                std::int32_t steps) {
    sweep_limbs(older, newer, steps);
}

__attribute__((target(LURNO_AVX512_TARGET))) void
sweep_avx512(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_limbs(older, newer, steps);
}

bool avx2_supported() {
    return __builtin_cpu_supports("avx2");
}

bool avx512_supported() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

#else

void sweep_avx2(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_portable(older, newer, steps);
}

void sweep_avx512(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_portable(older, newer, steps);
}

bool avx2_supported() {
    return false;
}

bool avx512_supported() {
    return false;
}

#endif

} // namespace lurno
