// Sweeps: several terms of the sequence in one pass over the registers.
//
// A sweep takes older = t(m-1) and newer = t(m) and leaves older = t(m+steps-1)
// and newer = t(m+steps), in place. It reads each block of digits of the two
// registers once, computes the steps' terms block by block with one carry per
// step, and writes back only the last two: the terms in between never reach
// memory. It reads and writes elements 1 to min(L + steps, register_capacity),
// L being newer's length (older's is no longer), then sets both lengths;
// every element above a length stays 0. As with add, the caller keeps
// t(m+steps) within capacity.
#pragma once

#include "register.h"

namespace lurno {

// Terms a full sweep computes: chosen by measurement, the same for every kind of block.
constexpr std::int32_t sweep_steps = 64;

using register_sweep = void (*)(digit_register& older, digit_register& newer, std::int32_t steps);

// 1 <= steps <= sweep_steps. Portable C++, eight digits to a 64-bit word.
void sweep_portable(digit_register& older, digit_register& newer, std::int32_t steps);

// 128 or 64 digits to a vector register, two to a byte: only where
// avx512_supported() or avx2_supported() says so.
void sweep_avx512(digit_register& older, digit_register& newer, std::int32_t steps);
void sweep_avx2(digit_register& older, digit_register& newer, std::int32_t steps);
bool avx512_supported(); // with its BW and VBMI extensions
bool avx2_supported();

} // namespace lurno
