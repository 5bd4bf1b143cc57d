// Squares of limb numbers: a kernel's schoolbook square below its
// threshold, Karatsuba's split above it.
#pragma once

#include "limb.h"

namespace lurno {

// The kernels, each a square as limb.h has it, with basecase_scratch_limbs
// of scratch that it may overwrite and keeps nothing in. square_portable is
// the definition, plain C++ for every CPU; square_avx2, built where the
// build targets x86-64, runs only where arithmetic.h finds AVX2.
void square_portable(const limb* a, std::int32_t n, limb* r, limb* scratch);
void square_avx2(const limb* a, std::int32_t n, limb* r, limb* scratch);

enum class kernel {
    portable,
#if defined(LURNO_X86_KERNELS)
    avx2,
#endif
};
constexpr kernel every_kernel[] = {
    kernel::portable,
#if defined(LURNO_X86_KERNELS)
    kernel::avx2,
#endif
};
// As --version, the tests and the benchmarks name them.
constexpr const char* kernel_name(kernel k) {
    return k == kernel::portable ? "portable" : "avx2";
}

// The length from which Karatsuba's square beats each kernel, measured with
// bench/add_bench (see docs/speed.md); above largest_square, never.
constexpr std::int32_t karatsuba_threshold(kernel k) {
    return k == kernel::portable ? 400 : largest_square + 1;
}

// The scratch limbs that square needs for a number of n limbs: what each
// level of Karatsuba's split keeps, and at the bottom the kernel's own.
constexpr std::int32_t square_scratch(std::int32_t n, std::int32_t threshold) {
    std::int32_t limbs = 0;
    for (; n >= threshold; n = (n + 1) / 2)
        limbs += n + 1 + 1; // |a1 - a0| squared, 2 ceil(n/2) <= n + 1 limbs, and a carry
    return limbs + basecase_scratch_limbs;
}

// How a square is taken: by which kernel, and from which length Karatsuba's
// split takes over (at least min_karatsuba_threshold).
struct squaring {
    kernel basecase;
    std::int32_t karatsuba_threshold;
};
constexpr std::int32_t min_karatsuba_threshold = 4;

constexpr squaring squaring_by(kernel k) {
    return {k, karatsuba_threshold(k)};
}

// A square as limb.h has it, with square_scratch(n, how.karatsuba_threshold)
// limbs of scratch.
void square(const limb* a, std::int32_t n, limb* r, limb* scratch, const squaring& how);

} // namespace lurno
