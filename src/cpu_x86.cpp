#include "cpu_x86.h"

#include <cpuid.h>

namespace lurno {

namespace {

constexpr std::uint32_t leaf1_osxsave = 1u << 27; // the system lets xgetbv read XCR0
constexpr std::uint32_t leaf1_avx = 1u << 28;
constexpr std::uint32_t leaf7_avx2 = 1u << 5;
constexpr std::uint64_t xcr0_avx_state = 1u << 1 | 1u << 2; // xmm, and ymm's upper halves

bool all(std::uint64_t word, std::uint64_t bits) {
    return (word & bits) == bits;
}

} // namespace

bool has_avx2(const cpuid_words& words) {
    return words.max_leaf >= 7 && all(words.leaf1_ecx, leaf1_osxsave | leaf1_avx) &&
           all(words.xcr0, xcr0_avx_state) && all(words.leaf7_ebx, leaf7_avx2);
}

cpuid_words this_cpu() {
    cpuid_words words{};
    words.max_leaf = static_cast<std::uint32_t>(__get_cpuid_max(0, nullptr)); // int in clang
    if (words.max_leaf < 7)
        return words;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    words.leaf1_ecx = ecx;
    if ((ecx & leaf1_osxsave) != 0) {
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        words.xcr0 = std::uint64_t{high} << 32 | low;
    }
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    words.leaf7_ebx = ebx;
    return words;
}

} // namespace lurno
