#include "cpu_x86.h"

#include <cpuid.h>

namespace lurno {

constexpr std::uint32_t leaf1_osxsave = 1u << 27; // the system lets xgetbv read XCR0

bool has_avx2(const cpuid_words& w) {
    constexpr std::uint32_t avx = 1u << 28, avx2 = 1u << 5;
    constexpr std::uint64_t xmm_ymm = 1u << 1 | 1u << 2; // XCR0: xmm, and ymm's upper halves
    return w.max_leaf >= 7 && (w.leaf1_ecx & (leaf1_osxsave | avx)) == (leaf1_osxsave | avx) &&
           (w.xcr0 & xmm_ymm) == xmm_ymm && (w.leaf7_ebx & avx2) != 0;
}

cpuid_words this_cpu() {
    cpuid_words words{};
    // Below 7, leaf 7 answers as the highest leaf: has_avx2 then reads none of it.
    words.max_leaf = static_cast<std::uint32_t>(__get_cpuid_max(0, nullptr)); // int in clang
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

bool cpu_has_avx2() {
    return has_avx2(this_cpu());
}

} // namespace lurno
