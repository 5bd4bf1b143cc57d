#include "cpu_x86.h"

#include <cpuid.h>

namespace lurno {

namespace {

namespace leaf1 {
constexpr std::uint32_t osxsave = 1u << 27; // the system lets xgetbv read XCR0
constexpr std::uint32_t avx = 1u << 28;
} // namespace leaf1

namespace leaf7 {
constexpr std::uint32_t avx2 = 1u << 5;
constexpr std::uint32_t avx512f = 1u << 16;
constexpr std::uint32_t avx512dq = 1u << 17;
} // namespace leaf7

namespace xcr0 {
constexpr std::uint64_t sse = 1u << 1, avx = 1u << 2;                          // xmm, upper ymm
constexpr std::uint64_t opmask = 1u << 5, zmm_high = 1u << 6, zmm16 = 1u << 7; // k0-k7, zmm
constexpr std::uint64_t avx_state = sse | avx;
constexpr std::uint64_t avx512_state = avx_state | opmask | zmm_high | zmm16;
} // namespace xcr0

bool all(std::uint64_t word, std::uint64_t bits) {
    return (word & bits) == bits;
}

} // namespace

x86_features features_from(const cpuid_words& words) {
    if (words.max_leaf < 7 || !all(words.leaf1_ecx, leaf1::osxsave | leaf1::avx))
        return {false, false};
    const bool avx2 = all(words.xcr0, xcr0::avx_state) && all(words.leaf7_ebx, leaf7::avx2);
    const bool avx512 = all(words.xcr0, xcr0::avx512_state) &&
                        all(words.leaf7_ebx, leaf7::avx512f | leaf7::avx512dq);
    return {avx2, avx512};
}

const x86_features& this_cpu() {
    static const x86_features features = [] {
        cpuid_words words{};
        words.max_leaf = static_cast<std::uint32_t>(__get_cpuid_max(0, nullptr)); // int in clang
        if (words.max_leaf < 7)
            return features_from(words);
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        __cpuid(1, eax, ebx, ecx, edx);
        words.leaf1_ecx = ecx;
        if ((ecx & leaf1::osxsave) != 0) {
            unsigned low = 0, high = 0;
            __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
            words.xcr0 = std::uint64_t{high} << 32 | low;
        }
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        words.leaf7_ebx = ebx;
        return features_from(words);
    }();
    return features;
}

} // namespace lurno
