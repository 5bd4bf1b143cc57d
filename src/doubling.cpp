// Doubling. From F(k-1) and F(k), with s1 = F(k)^2, s0 = F(k-1)^2 and
// e = 2 (-1)^k (Cassini: F(k-1) F(k+1) - F(k)^2 = (-1)^k):
//   F(2k-1) = s1 + s0
//   F(2k)   = 3 s1 - 2 s0 + e
//   F(2k+1) = 4 s1 - s0 + e
// A bit of 0 takes (F(k-1), F(k)) to (F(2k-1), F(2k)), a bit of 1 to
// (F(2k), F(2k+1)): each bit is two squares and one linear pass.
//
// Storage. Every F(j) the pair holds on the way to F(m) is at most F(m) <
// 10^register_capacity <= limb_base^term_limbs, and no number squared has
// more than largest_square limbs (limb.h). Its square takes twice that,
// and the linear pass one limb more, for 4 s1 - s0 + e < 5 s1 <
// 5 limb_base^(2L) < limb_base^(2L+1): pair_limbs. The pair is squared in
// place, each number in the buffer that holds it.
#include "doubling.h"

#include "check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lurno {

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

inline limb next_limb(std::int64_t value, std::int64_t& carry) {
    LURNO_ASSERT(value + lift >= 0);
    const auto lifted = static_cast<std::uint64_t>(value + lift);
    carry = static_cast<std::int64_t>(lifted / limb_base) - lift / limb_base;
    LURNO_ASSERT(carry >= -2 && carry <= 4);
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
    // Both outputs are terms, not negative, and below limb_base^(limbs + 1).
    LURNO_ASSERT(low_carry >= 0 && high_carry >= 0);
    s0[limbs] = static_cast<limb>(low_carry);
    s1[limbs] = static_cast<limb>(high_carry);
}

// The last bit's pass: only the new high term, the one the run asks for.
void last_step(const limb* s0, limb* s1, std::int32_t limbs, coefficients high) {
    std::int64_t carry = high.e;
    for (std::int32_t i = 0; i < limbs; ++i)
        s1[i] =
            next_limb(high.p * std::int64_t{s1[i]} + high.q * std::int64_t{s0[i]} + carry, carry);
    LURNO_ASSERT(carry >= 0);
    s1[limbs] = static_cast<limb>(carry);
}

std::int32_t length_of(const limb* x, std::int32_t limbs) {
    while (limbs > 1 && x[limbs - 1] == 0)
        --limbs;
    return limbs;
}

// A limb's nine digits: the first by a division, the other eight side by
// side in one 64-bit word, each step splitting every lane of the word at
// once: two lanes of four digits into four of two, then eight of one. A
// lane's quotient by 100 (or 10) is its product with 10486 (103) shifted
// right by 20 (10), its product staying inside its lane of 32 (16) bits:
// checked below over every value a lane can hold.
template <column multiplier, int shift>
constexpr bool quotients_exact(column divisor, column below) {
    for (column x = 0; x < below; ++x)
        if ((x * multiplier) >> shift != x / divisor || x * multiplier >> (shift == 20 ? 32 : 16))
            return false;
    return true;
}
static_assert(quotients_exact<10486, 20>(100, 10000), "four digits split in two");
static_assert(quotients_exact<103, 10>(10, 100), "two digits split in two");

inline void nine_digits(limb x, char* text) {
    const limb rest = x % (limb_base / 10);
    column lanes = rest / 10000 | column{rest % 10000} << 32; // the first four digits low
    column quotients = (lanes * 10486) >> 20 & 0x0000007F0000007F;
    lanes = quotients | (lanes - quotients * 100) << 16;
    quotients = (lanes * 103) >> 10 & 0x000F000F000F000F;
    lanes = quotients | (lanes - quotients * 10) << 8;
    lanes |= 0x3030303030303030; // '0' in each byte
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    lanes = __builtin_bswap64(lanes); // the first digit in the lowest byte
#endif
    text[0] = static_cast<char>('0' + x / (limb_base / 10));
    std::memcpy(text + 1, &lanes, sizeof lanes);
}

// The decimal text of x, `limbs` limbs with a non-zero top (or the one limb 0).
std::int32_t to_text(const limb* x, std::int32_t limbs, char* text) {
    char top[limb_digits];
    nine_digits(x[limbs - 1], top);
    std::int32_t leading_zeros = 0;
    while (leading_zeros < limb_digits - 1 && top[leading_zeros] == '0')
        ++leading_zeros;
    const std::int32_t top_digits = limb_digits - leading_zeros;
    std::copy(top + leading_zeros, top + limb_digits, text);
    char* at = text + top_digits;
    for (std::int32_t i = limbs - 2; i >= 0; --i, at += limb_digits)
        nine_digits(x[i], at);
    return top_digits + limb_digits * (limbs - 1);
}

} // namespace

// The plan, for m = n+1, one bit of m a round, from the top bit down:
//   1. k = 1: low = F(0), high = F(1).
//   2. A round starts with low = F(k-1) and high = F(k), each within
//      `length` limbs (low padded with zeros to it), as F(k-1) <= F(k).
//   3. Both are squared in place, s0 = F(k-1)^2 in low and s1 = F(k)^2 in
//      high, each within 2 length limbs, which the pair holds with one to
//      spare.
//   4. The linear pass makes (F(2k-1), F(2k)) for a bit of 0 and (F(2k),
//      F(2k+1)) for a bit of 1, within 2 length + 1 limbs: k becomes 2k or
//      2k + 1. On the last bit it makes high alone, and k = m.
//   5. high = F(m) = t(n) goes as text to the workspace's start, over low,
//      and the text and a line end end before high.
std::int32_t write_term(std::int32_t n, const squaring& how, workspace& space) {
    LURNO_ASSERT(n >= 1 && n <= max_count);
    const doubling_places at = places_for(n);
    limb* const high = space.limbs + at.high;
    limb* const low = space.limbs;
    limb* const scratch = space.limbs + at.scratch;
    const auto m = static_cast<std::uint32_t>(n) + 1; // t(n) = F(n+1)
    std::int32_t bit = 31;
    while ((m >> bit & 1) == 0)
        --bit;
    // 1.
    low[0] = 0;
    high[0] = 1;
    std::int32_t low_length = 1;
    std::int32_t high_length = 1;
    std::uint32_t k = 1;
    while (--bit >= 0) {
        // 2.
        const std::int32_t length = high_length;
        LURNO_ASSERT(low_length <= length);
        std::fill(low + low_length, low + length, limb{0});
        // 3.
        LURNO_ASSERT(2 * length + 1 <= at.pair);
        square(low, length, low, scratch, how);
        square(high, length, high, scratch, how);
        // 4.
        const std::int64_t e = (k & 1) == 1 ? -2 : 2;
        const coefficients odd{1, 1, 0}, even{3, -2, e}, next_odd{4, -1, e};
        const bool one = (m >> bit & 1) == 1;
        k = 2 * k + (one ? 1 : 0);
        if (bit == 0) {
            last_step(low, high, 2 * length, one ? next_odd : even);
            high_length = length_of(high, 2 * length + 1);
        } else {
            double_step(low, high, 2 * length, one ? even : odd, one ? next_odd : even);
            low_length = length_of(low, 2 * length + 1);
            high_length = length_of(high, 2 * length + 1);
        }
    }
    LURNO_ASSERT(k == m);
    // 5.
    const std::int32_t digits = to_text(high, high_length, space.answer.text);
    LURNO_ASSERT(digits + 2 <= at.high * static_cast<std::int32_t>(sizeof(limb)));
    return digits;
}

} // namespace lurno
