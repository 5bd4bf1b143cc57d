// The block adders resolve a block's carries all at once. Per digit i of a
// 64-digit block, with s = x + y:
//   generate  g_i: s >= 10, the digit sends a carry up whatever comes in;
//   propagate p_i: s == 9, the digit passes up the carry it receives.
// Carry into digit i: c_0 = carry in, c_{i+1} = g_i | (p_i & c_i). Packed one
// bit per digit, ((g << 1 | carry in) + p) ^ p yields every c_i in one binary
// addition: a carry entering a run of propagate bits ripples through it the
// way a binary carry ripples through a run of ones. The block's carry out is
// c_n for its n digits, from g, p and c at digit n - 1.
#include "add_digits.h"

#include "register.h"
#include "simd.h"

#include <algorithm>

namespace lurno {

std::int32_t add_digits_plain(const std::int32_t* x, const std::int32_t* y, std::int32_t* z,
                              std::int32_t count, std::int32_t carry) {
    for (std::int32_t j = 0; j < count; ++j) {
        const std::int32_t sum = x[j] + y[j] + carry;
        z[j] = sum % digit_base;
        carry = sum / digit_base;
    }
    return carry;
}

#ifdef LURNO_X86_BLOCKS

namespace {

constexpr std::int32_t block_digits = 64;

// The carry out of a block of n digits, 1 <= n <= 64, from c_{n-1}, g_{n-1} and p_{n-1}.
std::int32_t block_carry_out(std::uint64_t generate, std::uint64_t propagate, std::uint64_t carries,
                             std::int32_t n) {
    const std::uint64_t top = std::uint64_t{1} << (n - 1);
    return (generate & top) != 0 || (propagate & carries & top) != 0 ? 1 : 0;
}

// Whole blocks start on a cache line of z, and of x and y when the registers
// share z's alignment, so that no vector load or store straddles two lines.
std::int32_t digits_to_cache_line(const std::int32_t* z) {
    constexpr std::uintptr_t line = 64;
    const auto offset = reinterpret_cast<std::uintptr_t>(z) % line;
    return static_cast<std::int32_t>((line - offset) % line / sizeof *z);
}

} // namespace

bool avx2_supported() {
    return __builtin_cpu_supports("avx2");
}

bool avx512_supported() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

namespace {

// Each block function adds the first n digits of a block, 1 <= n <= 64, and
// leaves the elements from n on unread and unwritten. Inlined with n = 64
// their lane masks fold away, so only the last block pays for them.

LURNO_AVX2 std::uint64_t avx2_bits(__m256i lanes_true) {
    return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(lanes_true)));
}

LURNO_AVX2 std::int32_t avx2_block(const std::int32_t* x, const std::int32_t* y, std::int32_t* z,
                                   std::int32_t n, std::int32_t carry) {
    constexpr std::int32_t lanes = 8;
    const __m256i nine = _mm256_set1_epi32(digit_base - 1);
    const __m256i ten = _mm256_set1_epi32(digit_base);
    const __m256i lane_bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    __m256i sums[block_digits / lanes];
    std::uint64_t generate = 0;
    std::uint64_t propagate = 0;
    for (std::int32_t v = 0; v * lanes < n; ++v) {
        const std::int32_t at = v * lanes;
        const __m256i s = _mm256_add_epi32(simd::avx2_load_lanes(x + at, n - at),
                                           simd::avx2_load_lanes(y + at, n - at));
        sums[v] = s;
        generate |= avx2_bits(_mm256_cmpgt_epi32(s, nine)) << at;
        propagate |= avx2_bits(_mm256_cmpeq_epi32(s, nine)) << at;
    }
    const std::uint64_t carries =
        simd::carries_in(generate, propagate, static_cast<std::uint64_t>(carry));
    for (std::int32_t v = 0; v * lanes < n; ++v) {
        const std::int32_t at = v * lanes;
        const __m256i bits = _mm256_set1_epi32(static_cast<int>((carries >> at) & 0xff));
        const __m256i carried = _mm256_cmpeq_epi32(_mm256_and_si256(bits, lane_bits), lane_bits);
        const __m256i t = _mm256_sub_epi32(sums[v], carried); // carried lanes are -1
        const __m256i wrapped = _mm256_and_si256(_mm256_cmpgt_epi32(t, nine), ten);
        simd::avx2_store_lanes(z + at, n - at, _mm256_sub_epi32(t, wrapped));
    }
    return block_carry_out(generate, propagate, carries, n);
}

// A sum with its carry runs from 0 to 19; this maps it to its last digit.
alignas(64) constexpr auto last_digit_bytes = simd::byte_table([](std::size_t i) {
    return i % digit_base;
});

// The block's 64 digit sums fit in bytes: they are gathered into one vector,
// one byte per digit, so that a block takes one compare for each mask, one
// masked add for the carries and one table lookup for the wrap past 9, and
// are spread back to 32-bit elements to be stored.
LURNO_AVX512 std::int32_t avx512_block(const std::int32_t* x, const std::int32_t* y,
                                       std::int32_t* z, std::int32_t n, std::int32_t carry) {
    constexpr std::int32_t lanes = 16;
    const __m512i gather = _mm512_load_si512(simd::gather_low_bytes.data());
    const __m512i spread = _mm512_load_si512(simd::spread_bytes.data());
    const __m512i last_digit = _mm512_load_si512(last_digit_bytes.data());
    __m512i s[block_digits / lanes];
    __mmask16 inside[block_digits / lanes];
    for (std::int32_t v = 0; v < block_digits / lanes; ++v) {
        const std::int32_t at = v * lanes;
        inside[v] = static_cast<__mmask16>((1u << std::clamp(n - at, 0, lanes)) - 1);
        s[v] = _mm512_add_epi32(_mm512_maskz_loadu_epi32(inside[v], x + at),
                                _mm512_maskz_loadu_epi32(inside[v], y + at));
    }
    const __m512i sums =
        _mm512_inserti64x4(_mm512_permutex2var_epi8(s[0], gather, s[1]),
                           _mm512_castsi512_si256(_mm512_permutex2var_epi8(s[2], gather, s[3])), 1);

    const __m512i nine = _mm512_set1_epi8(digit_base - 1);
    const std::uint64_t generate = _cvtmask64_u64(_mm512_cmpgt_epu8_mask(sums, nine));
    const std::uint64_t propagate = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(sums, nine));
    const std::uint64_t carries =
        simd::carries_in(generate, propagate, static_cast<std::uint64_t>(carry));
    const __m512i digits = _mm512_permutexvar_epi8(
        _mm512_mask_add_epi8(sums, _cvtu64_mask64(carries), sums, _mm512_set1_epi8(1)), last_digit);

    for (std::int32_t v = 0; v < block_digits / lanes; ++v) {
        const std::int32_t at = v * lanes;
        const __m512i from = _mm512_add_epi8(spread, _mm512_set1_epi8(static_cast<char>(at)));
        _mm512_mask_storeu_epi32(
            z + at, inside[v],
            _mm512_maskz_permutexvar_epi8(simd::low_byte_of_each_lane, from, digits));
    }
    return block_carry_out(generate, propagate, carries, n);
}

} // namespace

// An adder that runs block over a short first block up to z's cache line,
// then whole blocks, then what is left.
#define LURNO_BLOCK_ADDER(name, target_isa, block)                                                 \
    __attribute__((target(target_isa))) std::int32_t name(                                         \
        const std::int32_t* x, const std::int32_t* y, std::int32_t* z, std::int32_t count,         \
        std::int32_t carry) {                                                                      \
        std::int32_t start = std::min(count, digits_to_cache_line(z));                             \
        if (start > 0)                                                                             \
            carry = block(x, y, z, start, carry);                                                  \
        for (; count - start >= block_digits; start += block_digits)                               \
            carry = block(x + start, y + start, z + start, block_digits, carry);                   \
        if (start < count)                                                                         \
            carry = block(x + start, y + start, z + start, count - start, carry);                  \
        return carry;                                                                              \
    }

LURNO_BLOCK_ADDER(add_digits_avx2, LURNO_AVX2_TARGET, avx2_block)
LURNO_BLOCK_ADDER(add_digits_avx512, LURNO_AVX512_TARGET, avx512_block)

#else

bool avx2_supported() {
    return false;
}

bool avx512_supported() {
    return false;
}

std::int32_t add_digits_avx2(const std::int32_t* x, const std::int32_t* y, std::int32_t* z,
                             std::int32_t count, std::int32_t carry) {
    return add_digits_plain(x, y, z, count, carry);
}

std::int32_t add_digits_avx512(const std::int32_t* x, const std::int32_t* y, std::int32_t* z,
                               std::int32_t count, std::int32_t carry) {
    return add_digits_plain(x, y, z, count, carry);
}

#endif

} // namespace lurno
