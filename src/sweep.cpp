// Each sweep packs a block of digits into one word, one or two digits to a
// byte, and adds two such words with every carry resolved at once: per byte
// i, with s = x + y and a byte's base B (10, or 100 for two digits),
//   generate  g_i: s >= B, the byte sends a carry up whatever comes in;
//   propagate p_i: s == B - 1, the byte passes up the carry it receives.
// One bit per byte, ((g << 1 | carry in) + p) ^ p yields the carry into
// every byte in one binary addition, and g | (p & carries) the carry out of
// every byte. The portable word does the same with one addition of its own.
//
// The steps run as a wavefront: while step 0 works on block t, step j works
// on block t - j, so the steps' carry chains overlap instead of waiting on
// each other. Step j leaves step j + 1 the pair of blocks it read and wrote;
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
// does. A byte that overflowed then holds its digit; one that did not holds
// its digit plus 246, top bit set, and gets its 246 back. Plain operations on
// whole words, so that the compiler may give the steps of a tick vector lanes.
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

    static word add(word x, word y, std::uint64_t& carry) {
        const word sum = x + y;
        const word addend = offset | carry; // the offset's lowest bit is 0
        const word biased = sum + addend;
        carry = ~biased >> 63; // the top byte overflowed
        const word kept = biased >> 7 & ones;
        return biased - (((kept << 8) - kept) & offset);
    }
};

} // namespace

// The wavefront over whole registers, for one kind of block. The steps'
// pairs live in two rows that trade roles every tick: step j adds x[p + j] and
// y[p + j] and leaves its sum in x[p + j], and p moves down by one, so that
// step j + 1 finds the pair it needs next tick in the same place, with nothing
// copied. The steps of a tick are thus one loop over adjacent elements.
// A function with a target attribute is inlined only into one with the same
// target, which a template cannot take from its argument, so a macro stamps
// out each kind.
#define LURNO_SWEEP(name, attributes, block)                                                       \
    attributes void name(digit_register& older, digit_register& newer, std::int32_t steps) {       \
        constexpr std::int32_t most_blocks =                                                       \
            (register_capacity + block::digits - 1) / block::digits;                               \
        static block::word first[most_blocks + 2 * sweep_steps]; /* static: little stack */        \
        static block::word second[most_blocks + 2 * sweep_steps];                                  \
        std::uint64_t carry[sweep_steps] = {};                                                     \
        const std::int32_t highest = std::min(newer[0] + steps, register_capacity);                \
        const std::int32_t blocks = (highest + block::digits - 1) / block::digits;                 \
        const std::int32_t ticks = blocks + steps - 1;                                             \
        for (std::int32_t tick = 0; tick < ticks; ++tick) {                                        \
            block::word* const x = tick % 2 == 0 ? first : second;                                 \
            block::word* const y = tick % 2 == 0 ? second : first;                                 \
            const std::int32_t p = ticks - tick;                                                   \
            const auto block_at = [&](std::int32_t b) { return 1 + b * block::digits; };           \
            const auto digits_in = [&](std::int32_t b) {                                           \
                return std::min(block::digits, highest + 1 - block_at(b));                         \
            };                                                                                     \
            if (tick < blocks) {                                                                   \
                x[p] = block::load(older + block_at(tick), digits_in(tick));                       \
                y[p] = block::load(newer + block_at(tick), digits_in(tick));                       \
            }                                                                                      \
            /* the steps whose block is in the register */                                         \
            const std::int32_t last = std::min(steps - 1, tick);                                   \
            for (std::int32_t j = std::max(0, tick - blocks + 1); j <= last; ++j)                  \
                x[p + j] = block::add(x[p + j], y[p + j], carry[j]);                               \
            const std::int32_t done = tick - (steps - 1);                                          \
            if (done >= 0) {                                                                       \
                block::store(older + block_at(done), digits_in(done), y[p + steps - 1]);           \
                block::store(newer + block_at(done), digits_in(done), x[p + steps - 1]);           \
            }                                                                                      \
        }                                                                                          \
        set_length(older, highest);                                                                \
        set_length(newer, highest);                                                                \
    }

LURNO_SWEEP(sweep_portable, , portable_block)

#ifdef LURNO_X86_BLOCKS

namespace {

// 64 digits in an AVX2 vector, two to a byte (0 to 99), so that a step adds
// twice as many digits for the same instructions.
struct avx2_block {
    using word = __m256i;
    static constexpr std::int32_t digits = 64;
    static constexpr int byte_base = digit_base * digit_base;

    // 32 digits, one to a byte. Packing interleaves the two 128-bit halves;
    // the permute puts the four-digit groups back in order.
    LURNO_AVX2 static __m256i digit_bytes(const std::int32_t* from, std::int32_t n) {
        const __m256i low = _mm256_packs_epi32(simd::avx2_load_lanes(from, n),
                                               simd::avx2_load_lanes(from + 8, n - 8));
        const __m256i high = _mm256_packs_epi32(simd::avx2_load_lanes(from + 16, n - 16),
                                                simd::avx2_load_lanes(from + 24, n - 24));
        return _mm256_permutevar8x32_epi32(_mm256_packs_epi16(low, high),
                                           _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }

    LURNO_AVX2 static void store_digit_bytes(std::int32_t* to, std::int32_t n, __m256i bytes) {
        const __m128i low = _mm256_castsi256_si128(bytes);
        const __m128i high = _mm256_extracti128_si256(bytes, 1);
        simd::avx2_store_lanes(to, n, _mm256_cvtepu8_epi32(low));
        simd::avx2_store_lanes(to + 8, n - 8, _mm256_cvtepu8_epi32(_mm_srli_si128(low, 8)));
        simd::avx2_store_lanes(to + 16, n - 16, _mm256_cvtepu8_epi32(high));
        simd::avx2_store_lanes(to + 24, n - 24, _mm256_cvtepu8_epi32(_mm_srli_si128(high, 8)));
    }

    // Sixteen bytes of 0 to 99 as 32 digit bytes: v / 10 is (v * 6554) >> 16 for v below 100.
    LURNO_AVX2 static __m256i split_pairs(__m128i pairs) {
        const __m256i values = _mm256_cvtepu8_epi16(pairs);
        const __m256i tens = _mm256_mulhi_epu16(values, _mm256_set1_epi16(6554));
        const __m256i ones =
            _mm256_sub_epi16(values, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
        return _mm256_or_si256(ones, _mm256_slli_epi16(tens, 8));
    }

    LURNO_AVX2 static word load(const std::int32_t* from, std::int32_t n) {
        const __m256i ones_and_tens = _mm256_set1_epi16(digit_base << 8 | 1);
        const __m256i low = _mm256_maddubs_epi16(digit_bytes(from, n), ones_and_tens);
        const __m256i high = _mm256_maddubs_epi16(digit_bytes(from + 32, n - 32), ones_and_tens);
        // Packing interleaves the halves again; the permute restores the order.
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xd8);
    }

    LURNO_AVX2 static void store(std::int32_t* to, std::int32_t n, word w) {
        store_digit_bytes(to, n, split_pairs(_mm256_castsi256_si128(w)));
        store_digit_bytes(to + 32, n - 32, split_pairs(_mm256_extracti128_si256(w, 1)));
    }

    LURNO_AVX2 static word add(word x, word y, std::uint64_t& carry) {
        const __m256i top = _mm256_set1_epi8(static_cast<char>(byte_base - 1));
        const __m256i sum = _mm256_add_epi8(x, y);
        // Sums reach 198, past the signed bytes' range: a byte above 99 is one
        // that 99 does not saturate to 0.
        const __m256i at_most_top =
            _mm256_cmpeq_epi8(_mm256_subs_epu8(sum, top), _mm256_setzero_si256());
        const std::uint64_t generate =
            ~static_cast<std::uint32_t>(_mm256_movemask_epi8(at_most_top));
        const std::uint64_t propagate =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(sum, top)));
        const std::uint64_t carries = simd::carries_in(generate, propagate, carry);
        carry = (generate | (propagate & carries)) >> 31 & 1;
        // Byte i takes bit i of the carries: byte i / 8 of them, masked by bit i % 8.
        const __m256i bit_of_byte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
        const __m256i spread = _mm256_shuffle_epi8(
            _mm256_set1_epi32(static_cast<int>(carries)),
            _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303));
        const __m256i carried =
            _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit_of_byte), bit_of_byte); // -1 or 0
        const __m256i with_carry = _mm256_sub_epi8(sum, carried);
        // A byte below 100 wraps past 155 when 100 is taken off, so the smaller of the two is
        // the value.
        return _mm256_min_epu8(with_carry,
                               _mm256_sub_epi8(with_carry, _mm256_set1_epi8(byte_base)));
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

    LURNO_AVX512 static word add(word x, word y, std::uint64_t& carry) {
        const __m512i top = _mm512_set1_epi8(byte_base - 1);
        const __m512i sum = _mm512_add_epi8(x, y);
        const std::uint64_t generate = _cvtmask64_u64(_mm512_cmpgt_epu8_mask(sum, top));
        const std::uint64_t propagate = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(sum, top));
        const std::uint64_t carries = simd::carries_in(generate, propagate, carry);
        carry = (generate | (propagate & carries)) >> 63;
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

bool avx2_supported() {
    return __builtin_cpu_supports("avx2");
}

bool avx512_supported() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

#else

bool avx2_supported() {
    return false;
}

bool avx512_supported() {
    return false;
}

void sweep_avx2(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_portable(older, newer, steps);
}

void sweep_avx512(digit_register& older, digit_register& newer, std::int32_t steps) {
    sweep_portable(older, newer, steps);
}

#endif

} // namespace lurno
