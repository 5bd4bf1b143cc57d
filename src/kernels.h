// The square kernels, one row each of one table that the dispatch,
// --version, the tests, the benchmarks and the fuzzers all read. A kernel
// squares as limb.h has it, with basecase_scratch_limbs of scratch that it
// may overwrite and keeps nothing in.
#pragma once

#include "cpu_x86.h" // declarations alone: defined and used where they are built
#include "limb.h"

namespace lurno {

using square_kernel = void (*)(const limb* a, std::int32_t n, limb* r, limb* scratch);

struct kernel {
    const char* name; // as --version, the tests and the benchmarks name it
    // The length from which Karatsuba's split beats the kernel, measured
    // with bench/add_bench (docs/speed.md); above largest_square, never.
    std::int32_t karatsuba_threshold;
    square_kernel square;
    bool (*runs_here)(); // asks the CPU each time it is called
};

// The definition, plain C++ for every CPU.
void square_portable(const limb* a, std::int32_t n, limb* r, limb* scratch);
constexpr bool on_every_cpu() {
    return true;
}

// Every kernel built in: the definition first, then each faster than the
// one before it.
inline constexpr kernel every_kernel[] = {
    {"portable", 400, square_portable, on_every_cpu},
#if defined(LURNO_X86_KERNELS)
    {"avx2", largest_square + 1, square_avx2, cpu_has_avx2},
#endif
};

} // namespace lurno
