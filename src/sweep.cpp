// Each sweep packs a block of digits into one word, a byte per digit, and
// adds two such words with every carry resolved at once: per digit i, with
// s = x + y,
//   generate  g_i: s >= 10, the digit sends a carry up whatever comes in;
//   propagate p_i: s == 9, the digit passes up the carry it receives.
// One bit per digit, ((g << 1 | carry in) + p) ^ p yields the carry into
// every digit in one binary addition, and g | (p & carries) the carry out of
// every digit. The portable word does the same with one addition of its own.
//
// The steps run as a wavefront: while step 0 works on block t, step j works
// on block t - j, so the steps' carry chains overlap instead of waiting on
// each other. Step j hands step j + 1 the pair of blocks it read and wrote;
// the last step writes its pair back over the blocks the first step read
// steps - 1 ticks earlier, so every block is read before it is written.
#include "sweep.h"

#include "simd.h"

#include <algorithm>

namespace lurno {

namespace {

// Finds the length by scanning down from the highest digit the sweep wrote.
void set_length(digit_register& r, std::int32_t highest) {
    while (highest > 0 && r[highest] == 0)
        --highest;
    r[0] = highest;
}

// Eight digits in a 64-bit word, one per byte, least significant first.
// Adding 246 to each byte's digit sum makes the byte overflow exactly when the
// sum reaches 10, so the binary carry ripples between bytes as the decimal one
// does; the bytes that did not overflow have their top bit set and get their
// 246 back.
struct portable_block {
    using word = std::uint64_t;
    static constexpr std::int32_t digits = 8;
    static constexpr word ones = 0x0101010101010101;
    static constexpr word offset = (256 - digit_base) * ones;

    static word load(const std::int32_t* from, std::int32_t n) {
        word w = 0;
        for (std::int32_t i = 0; i < n; ++i)
            w |= static_cast<word>(from[i]) << (8 * i);
        return w;
    }

    static void store(std::int32_t* to, std::int32_t n, word w) {
        for (std::int32_t i = 0; i < n; ++i)
            to[i] = static_cast<std::int32_t>(w >> (8 * i) & 0xff);
    }

    static word add(word x, word y, std::int32_t& carry) {
        const word sum = x + y;
        const word biased = sum + offset + static_cast<word>(carry);
        carry = biased < sum ? 1 : 0;
        return biased - (biased >> 7 & ones) * (256 - digit_base);
    }
};

} // namespace

// The wavefront over whole registers, for one kind of block. Step j takes its
// pair from x[j] and y[j] and leaves the next step's in x[j + 1] and y[j + 1];
// the last step writes its pair back instead. While every step works on a
// whole block the steps are written out one by one, with nothing to check.
// A function with a target attribute is inlined only into one with the same
// target, which a template cannot take from its argument, so a macro stamps
// out each kind.
#define LURNO_SWEEP(name, attributes, block)                                                       \
    attributes __attribute__((always_inline)) inline void name##_step(                             \
        block::word* x, block::word* y, std::int32_t* carry, std::int32_t j, bool last,            \
        std::int32_t* older, std::int32_t* newer, std::int32_t n) {                                \
        if (j == 0) {                                                                              \
            x[0] = block::load(older, n);                                                          \
            y[0] = block::load(newer, n);                                                          \
        }                                                                                          \
        const block::word z = block::add(x[j], y[j], carry[j]);                                    \
        if (last) {                                                                                \
            block::store(older, n, y[j]);                                                          \
            block::store(newer, n, z);                                                             \
        } else {                                                                                   \
            x[j + 1] = y[j];                                                                       \
            y[j + 1] = z;                                                                          \
        }                                                                                          \
    }                                                                                              \
                                                                                                   \
    attributes void name(digit_register& older, digit_register& newer, std::int32_t steps) {       \
        const std::int32_t highest = std::min(newer[0] + steps, register_capacity);                \
        const std::int32_t blocks = (highest + block::digits - 1) / block::digits;                 \
        block::word x[sweep_steps + 1];                                                            \
        block::word y[sweep_steps + 1];                                                            \
        std::int32_t carry[sweep_steps] = {};                                                      \
        for (std::int32_t tick = 0; tick < blocks + steps - 1; ++tick) {                           \
            /* the last step first, so that each step takes the pair left a tick before */         \
            if (steps == sweep_steps && tick >= steps - 1 && tick + 1 < blocks) {                  \
                _Pragma("GCC unroll 64") for (std::int32_t j = sweep_steps - 1; j >= 0; --j) {     \
                    const std::int32_t at = 1 + (tick - j) * block::digits;                        \
                    name##_step(x, y, carry, j, j == sweep_steps - 1, older + at, newer + at,      \
                                block::digits);                                                    \
                }                                                                                  \
                continue;                                                                          \
            }                                                                                      \
            /* filling and draining: only the steps whose block is in the register */              \
            for (std::int32_t j = std::min(steps - 1, tick); j >= std::max(0, tick - blocks + 1);  \
                 --j) {                                                                            \
                const std::int32_t at = 1 + (tick - j) * block::digits;                            \
                name##_step(x, y, carry, j, j == steps - 1, older + at, newer + at,                \
                            std::min(block::digits, highest + 1 - at));                            \
            }                                                                                      \
        }                                                                                          \
        set_length(older, highest);                                                                \
        set_length(newer, highest);                                                                \
    }

LURNO_SWEEP(sweep_portable, , portable_block)

#ifdef LURNO_X86_BLOCKS

namespace {

// 32 digits in an AVX2 vector, one per byte.
struct avx2_block {
    using word = __m256i;
    static constexpr std::int32_t digits = 32;

    LURNO_AVX2 static word load(const std::int32_t* from, std::int32_t n) {
        // Packing interleaves the two 128-bit halves; the permute puts the
        // four-digit groups back in order.
        const __m256i low = _mm256_packs_epi32(simd::avx2_load_lanes(from, n),
                                               simd::avx2_load_lanes(from + 8, n - 8));
        const __m256i high = _mm256_packs_epi32(simd::avx2_load_lanes(from + 16, n - 16),
                                                simd::avx2_load_lanes(from + 24, n - 24));
        return _mm256_permutevar8x32_epi32(_mm256_packs_epi16(low, high),
                                           _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }

    LURNO_AVX2 static void store(std::int32_t* to, std::int32_t n, word w) {
        const __m128i low = _mm256_castsi256_si128(w);
        const __m128i high = _mm256_extracti128_si256(w, 1);
        simd::avx2_store_lanes(to, n, _mm256_cvtepu8_epi32(low));
        simd::avx2_store_lanes(to + 8, n - 8, _mm256_cvtepu8_epi32(_mm_srli_si128(low, 8)));
        simd::avx2_store_lanes(to + 16, n - 16, _mm256_cvtepu8_epi32(high));
        simd::avx2_store_lanes(to + 24, n - 24, _mm256_cvtepu8_epi32(_mm_srli_si128(high, 8)));
    }

    LURNO_AVX2 static word add(word x, word y, std::int32_t& carry) {
        const __m256i nine = _mm256_set1_epi8(digit_base - 1);
        const __m256i sum = _mm256_add_epi8(x, y);
        const std::uint64_t generate =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(sum, nine)));
        const std::uint64_t propagate =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(sum, nine)));
        const std::uint64_t carries =
            ((generate << 1 | static_cast<std::uint64_t>(carry)) + propagate) ^ propagate;
        carry = static_cast<std::int32_t>((generate | (propagate & carries)) >> 31 & 1);
        // Byte i takes bit i of the carries: byte i / 8 of them, masked by bit i % 8.
        const __m256i bit_of_byte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
        const __m256i spread = _mm256_shuffle_epi8(
            _mm256_set1_epi32(static_cast<int>(carries)),
            _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303));
        const __m256i carried =
            _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit_of_byte), bit_of_byte); // -1 or 0
        const __m256i with_carry = _mm256_sub_epi8(sum, carried);
        // A byte below 10 wraps past 245 when 10 is taken off, so the smaller of the two is the
        // digit.
        return _mm256_min_epu8(with_carry,
                               _mm256_sub_epi8(with_carry, _mm256_set1_epi8(digit_base)));
    }
};

// Byte tables for the AVX-512 block's two digits to a byte.
// Byte i: the low byte of word i of the first source (i < 32) or of word i - 32 of the second.
alignas(64) constexpr auto low_bytes_of_words = simd::byte_table([](std::size_t i) {
    return i < 32 ? 2 * i : 64 + 2 * (i - 32);
});
// Multipliers for a word of two digit bytes: the low digit once, the high one ten times.
alignas(64) constexpr auto ones_and_tens = simd::byte_table([](std::size_t i) {
    return i % 2 == 0 ? 1 : digit_base;
});
// The last and the first digit of a byte from 0 to 127, in two 64-byte halves.
alignas(64) constexpr auto low_digit_low = simd::byte_table([](std::size_t i) { return i % 10; });
alignas(64) constexpr auto low_digit_high = simd::byte_table([](std::size_t i) {
    return (i + 64) % 10;
});
alignas(64) constexpr auto high_digit_low = simd::byte_table([](std::size_t i) { return i / 10; });
alignas(64) constexpr auto high_digit_high = simd::byte_table([](std::size_t i) {
    return (i + 64) / 10;
});
// Index byte 4 l picks digit l of the 16 that a vector stores into the low
// byte of lane l: even digits from the low-digit bytes, odd ones (index bit 6)
// from the high-digit bytes. Vector q adds 8 q.
alignas(64) constexpr auto digit_of_lane = simd::byte_table([](std::size_t i) {
    const std::size_t lane = i / 4;
    return lane / 2 + (lane % 2 == 1 ? 64 : 0);
});

// 128 digits in an AVX-512 vector, two to a byte (0 to 99), so that a step
// adds twice as many digits for the same instructions. The byte arithmetic is
// the same with 100 in place of 10.
struct avx512_block {
    using word = __m512i;
    static constexpr std::int32_t digits = 128;
    static constexpr std::int32_t lanes = 16;
    static constexpr int byte_base = digit_base * digit_base;

    LURNO_AVX512 static __mmask16 first_lanes(std::int32_t n) {
        return static_cast<__mmask16>((1u << std::clamp(n, 0, lanes)) - 1);
    }

    // 64 digits, one to a byte.
    LURNO_AVX512 static __m512i digit_bytes(const std::int32_t* from, std::int32_t n) {
        __m512i part[4];
        for (std::int32_t v = 0; v < 4; ++v)
            part[v] = _mm512_maskz_loadu_epi32(first_lanes(n - v * lanes), from + v * lanes);
        const __m512i gather = _mm512_load_si512(simd::gather_low_bytes.data());
        return _mm512_inserti64x4(
            _mm512_permutex2var_epi8(part[0], gather, part[1]),
            _mm512_castsi512_si256(_mm512_permutex2var_epi8(part[2], gather, part[3])), 1);
    }

    LURNO_AVX512 static word load(const std::int32_t* from, std::int32_t n) {
        const __m512i weights = _mm512_load_si512(ones_and_tens.data());
        const __m512i low = _mm512_maddubs_epi16(digit_bytes(from, n), weights);
        const __m512i high = _mm512_maddubs_epi16(digit_bytes(from + 64, n - 64), weights);
        return _mm512_permutex2var_epi8(low, _mm512_load_si512(low_bytes_of_words.data()), high);
    }

    LURNO_AVX512 static void store(std::int32_t* to, std::int32_t n, word w) {
        const __m512i low_digits = _mm512_permutex2var_epi8(
            _mm512_load_si512(low_digit_low.data()), w, _mm512_load_si512(low_digit_high.data()));
        const __m512i high_digits = _mm512_permutex2var_epi8(
            _mm512_load_si512(high_digit_low.data()), w, _mm512_load_si512(high_digit_high.data()));
        const __m512i pick = _mm512_load_si512(digit_of_lane.data());
        for (std::int32_t q = 0; q < digits / lanes; ++q) {
            const __m512i from = _mm512_add_epi8(pick, _mm512_set1_epi8(static_cast<char>(8 * q)));
            _mm512_mask_storeu_epi32(to + q * lanes, first_lanes(n - q * lanes),
                                     _mm512_maskz_permutex2var_epi8(simd::low_byte_of_each_lane,
                                                                    low_digits, from, high_digits));
        }
    }

    LURNO_AVX512 static word add(word x, word y, std::int32_t& carry) {
        const __m512i top = _mm512_set1_epi8(byte_base - 1);
        const __m512i sum = _mm512_add_epi8(x, y);
        const std::uint64_t generate = _cvtmask64_u64(_mm512_cmpgt_epu8_mask(sum, top));
        const std::uint64_t propagate = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(sum, top));
        const std::uint64_t carries =
            ((generate << 1 | static_cast<std::uint64_t>(carry)) + propagate) ^ propagate;
        carry = static_cast<std::int32_t>((generate | (propagate & carries)) >> 63);
        const __m512i with_carry =
            _mm512_mask_add_epi8(sum, _cvtu64_mask64(carries), sum, _mm512_set1_epi8(1));
        // A byte below 100 wraps past 155 when 100 is taken off, so the smaller of the two is the
        // value.
        return _mm512_min_epu8(with_carry,
                               _mm512_sub_epi8(with_carry, _mm512_set1_epi8(byte_base)));
    }
};

} // namespace

LURNO_SWEEP(sweep_avx2, __attribute__((target(LURNO_AVX2_TARGET))), avx2_block)
LURNO_SWEEP(sweep_avx512, __attribute__((target(LURNO_AVX512_TARGET))), avx512_block)

#else

void sweep_avx2(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_portable(older, newer, steps);
}

void sweep_avx512(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_portable(older, newer, steps);
}

#endif

} // namespace lurno
