#include "arithmetic.h"

#include "term_by_term.h"
#if defined(LURNO_X86_KERNELS)
#include <cpuid.h>
#endif

namespace lurno {

#if defined(LURNO_X86_KERNELS)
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
#endif

// The portable kernel below the count from which the AVX2 kernel saves more
// than asking the CPU costs (docs/speed.md), and no cpuid; from it, the fastest.
constexpr std::int32_t cpu_check_from = 31000;

static kernel kernel_for(std::int32_t n) {
#if defined(LURNO_X86_KERNELS)
    if (n >= cpu_check_from) {
        static const bool avx2 = has_avx2(this_cpu()); // asked once
        if (avx2)
            return kernel::avx2;
    }
#endif
    (void)n;
    return kernel::portable;
}

std::int32_t compute_term(std::int32_t n, const arithmetic& how, workspace& space) {
    if (how.way == arithmetic::term_by_term)
        return write_term_by_term(n, space);
    return write_term(
        n, squaring_by(how.way == arithmetic::one_kernel ? how.squares : kernel_for(n)), space);
}

const char* arithmetic_name(const arithmetic& how) {
    if (how.way == arithmetic::term_by_term)
        return "plain";
    return kernel_name(how.way == arithmetic::one_kernel ? how.squares : kernel_for(max_count));
}

arithmetic build_arithmetic() {
#if defined(LURNO_PLAIN)
    return {arithmetic::term_by_term, kernel::portable};
#elif defined(LURNO_PORTABLE)
    return {arithmetic::one_kernel, kernel::portable};
#else
    return {arithmetic::for_count, kernel::portable};
#endif
}

} // namespace lurno
