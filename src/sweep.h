// Sweeps: many terms of the sequence in one pass.
//
// A sweep takes older = t(m-1) and newer = t(m) and leaves older =
// t(m+steps-1) and newer = t(m+steps), in place. It reads the two registers
// once, computes the steps' terms in working buffers, and writes back only
// the last two: the terms in between never reach the registers. It reads and
// writes elements 1 to the highest digit that t(m+steps) can reach, within
// register_capacity, then sets both lengths; every element above a length
// stays 0. older's length is at most newer's, as in the sequence, and as with
// add the caller keeps t(m+steps) within capacity.
#pragma once

#include "register.h"

namespace lurno {

// Terms a full sweep computes: chosen by measurement.
constexpr std::int32_t sweep_steps = 8192;

using register_sweep = void (*)(digit_register& older, digit_register& newer, std::int32_t steps);

// 1 <= steps <= sweep_steps. One implementation in standard C++, compiled for
// three targets: the compiler's own choice of vector instructions for this
// architecture (SSE2 on x86-64, NEON on aarch64), AVX2, and AVX-512. The last
// two only where avx2_supported() or avx512_supported() says so.
void sweep_portable(digit_register& older, digit_register& newer, std::int32_t steps);
void sweep_avx2(digit_register& older, digit_register& newer, std::int32_t steps);
void sweep_avx512(digit_register& older, digit_register& newer, std::int32_t steps);
bool avx2_supported();
bool avx512_supported(); // with its BW extension

} // namespace lurno
