#include "arithmetic.h"

#include "term_by_term.h"
#if defined(LURNO_X86_KERNELS)
#include "cpu_x86.h"
#endif

namespace lurno {

// The count from which the AVX2 kernel saves a run more than asking the CPU
// for it costs (docs/speed.md): below it no cpuid is made.
constexpr std::int32_t cpu_check_from = 29000;

kernel kernel_for(std::int32_t n) {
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
    const kernel k = how.way == arithmetic::one_kernel ? how.squares : kernel_for(n);
    return write_term(n, squaring_by(k), space);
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
