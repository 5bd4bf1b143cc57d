// The basecases, one source for each instruction set, each compiled for its
// own target: the portable one everywhere, the x86-64 ones where the build
// targets x86-64 (LURNO_X86_KERNELS), each to run only where the CPU check
// (cpu_x86.h) finds its instructions. Each is a basecase_square.
#pragma once

#include "limb.h"

namespace lurno {

void basecase_portable(const limb* a, std::int32_t n, limb* r, limb* scratch);
void basecase_avx2(const limb* a, std::int32_t n, limb* r, limb* scratch);
void basecase_avx512(const limb* a, std::int32_t n, limb* r, limb* scratch);

// The lengths from which Karatsuba's square beats each basecase, measured
// with bench/add_bench (see docs/speed.md); above largest_square, never.
constexpr std::int32_t portable_karatsuba_threshold = 400;
constexpr std::int32_t avx2_karatsuba_threshold = largest_square + 1;
constexpr std::int32_t avx512_karatsuba_threshold = largest_square + 1;

} // namespace lurno
