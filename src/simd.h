// What the x86 block code shares: the target attributes and the byte tables
// that move digits between 32-bit elements and bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LURNO_X86_BLOCKS 1
#include <immintrin.h>
#if !defined(__clang__)
// GCC 12's AVX-512 headers warn about their own undefined placeholder operands (GCC bug 105593).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define LURNO_AVX2_TARGET "avx2"
#define LURNO_AVX2 __attribute__((target(LURNO_AVX2_TARGET), always_inline)) inline
#define LURNO_AVX512_TARGET "avx512f,avx512bw,avx512vbmi"
#define LURNO_AVX512 __attribute__((target(LURNO_AVX512_TARGET), always_inline)) inline

namespace lurno::simd {

// One bit per digit or byte: generate (its sum passes the top value) and
// propagate (its sum equals it). Returns the carry into every position, given
// the carry into the first, in one binary addition.
inline std::uint64_t carries_in(std::uint64_t generate, std::uint64_t propagate,
                                std::uint64_t carry) {
    return ((generate << 1 | carry) + propagate) ^ propagate;
}

// The first n of eight 32-bit lanes (n may be 8 or more, or 0 or less); the
// other lanes read as 0 and are not written. A part vector goes through a
// buffer: qemu's emulation of vpmaskmovd touches the masked-off lanes too.
LURNO_AVX2 __m256i avx2_load_lanes(const std::int32_t* from, std::int32_t n) {
    if (n >= 8)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    alignas(32) std::int32_t lanes[8] = {};
    std::copy(from, from + std::max(n, 0), lanes);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

LURNO_AVX2 void avx2_store_lanes(std::int32_t* to, std::int32_t n, __m256i v) {
    if (n >= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
        return;
    }
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    std::copy(lanes, lanes + std::max(n, 0), to);
}

template <typename Byte> constexpr std::array<std::uint8_t, 64> byte_table(Byte byte) {
    std::array<std::uint8_t, 64> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::uint8_t>(byte(i));
    return table;
}

// For a two-source byte permute: bytes 0 to 15 from the low bytes of the
// first source's lanes, bytes 16 to 31 from the second's.
alignas(64) constexpr auto gather_low_bytes = byte_table([](std::size_t i) {
    return i < 32 ? i / 16 * 64 + i % 16 * 4 : 0;
});
// A mask for a byte permute that fills only the low byte of each 32-bit lane.
constexpr __mmask64 low_byte_of_each_lane = 0x1111111111111111;

} // namespace lurno::simd

#endif
