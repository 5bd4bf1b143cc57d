// The basecases, one source for each instruction set, each compiled for its
// own target: the two portable ones everywhere, the x86-64 ones where the build
// targets x86-64 (LURNO_X86_KERNELS), each to run only where the CPU check
// (cpu_x86.h) finds its instructions. Each is a basecase_square.
#pragma once

#include "limb.h"

namespace lurno {

// The two portable shapes: basecase_rows keeps a block's columns in memory
// and adds two rows at a time; basecase_columns keeps them in registers,
// which pays only where they are vector registers.
void basecase_rows(const limb* a, std::int32_t n, limb* r, limb* scratch);
void basecase_columns(const limb* a, std::int32_t n, limb* r, limb* scratch);
void basecase_avx2(const limb* a, std::int32_t n, limb* r, limb* scratch);
void basecase_avx512(const limb* a, std::int32_t n, limb* r, limb* scratch);

// The lengths from which Karatsuba's square beats each basecase, measured
// with bench/add_bench (see docs/speed.md); above largest_square, never.
constexpr std::int32_t rows_karatsuba_threshold = 400;
constexpr std::int32_t columns_karatsuba_threshold = 400;
constexpr std::int32_t avx2_karatsuba_threshold = largest_square + 1;
constexpr std::int32_t avx512_karatsuba_threshold = largest_square + 1;

constexpr squaring rows_squaring = {basecase_rows, rows_karatsuba_threshold};
constexpr squaring columns_squaring = {basecase_columns, columns_karatsuba_threshold};

// The portable implementation's shape: the columns in registers where the
// target has vector registers (SSE2, the x86-64 baseline; NEON, aarch64's)
// and the compiler keeps the columns in them, which GCC does; the paired
// rows elsewhere. Without vectors the columns would be scalar registers,
// too few; and clang 14 keeps them in scalar registers and on the stack even
// with vectors, so that the columns cost it more than the rows (see
// docs/speed.md). The macros are the compiler's own, for the target it
// compiles for, so this one test serves the tables and the tests alike; the
// tests run the other shape as well.
#if (defined(__SSE2__) || defined(__ARM_NEON)) && !defined(__clang__)
constexpr squaring portable_squaring = columns_squaring;
constexpr squaring other_portable_squaring = rows_squaring;
constexpr const char* other_portable_shape = "rows";
#else
constexpr squaring portable_squaring = rows_squaring;
constexpr squaring other_portable_squaring = columns_squaring;
constexpr const char* other_portable_shape = "columns";
#endif

} // namespace lurno
