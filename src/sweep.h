// Sweeps: many terms of the sequence in one pass.
//
// A sweep takes older = t(m-1) and newer = t(m) and leaves older =
// t(m+steps-1) and newer = t(m+steps), in place, for any count of steps. It
// reads the two registers once, moves the terms on in a form of its own, and
// writes back only the last two: the terms in between never reach the
// registers. It reads elements 1 to newer's length and writes elements 1 to
// the highest digit that t(m+steps) can reach, within register_capacity,
// then both lengths; every element above a length stays 0. older's length is
// at most newer's, as in the sequence, and as with add the caller keeps
// t(m+steps) within capacity.
//
// A term writer is the run's whole arithmetic in one pass: from t(1) and t(2)
// to t(n), held in the sweep's own form throughout and turned into decimal
// text once, at the end. It touches only the memory that t(n) needs.
#pragma once

#include "register.h"

namespace lurno {

using register_sweep = void (*)(digit_register& older, digit_register& newer, std::int32_t steps);

// Writes t(n) into text as decimal digits, most significant first, with no
// sign, separator or line end, and returns how many it wrote. n >= 1, and
// t(n) has at most register_capacity digits, which text has room for.
using term_writer = std::int32_t (*)(std::int32_t n, char* text);

// One implementation in standard C++, compiled for three targets: the
// compiler's baseline for this architecture (SSE2 on x86-64, NEON on
// aarch64), AVX2 with FMA, and AVX-512. The last two only where
// avx2_supported() or avx512_supported() says so.
void sweep_portable(digit_register& older, digit_register& newer, std::int32_t steps);
void sweep_avx2(digit_register& older, digit_register& newer, std::int32_t steps);
void sweep_avx512(digit_register& older, digit_register& newer, std::int32_t steps);
std::int32_t write_term_portable(std::int32_t n, char* text);
std::int32_t write_term_avx2(std::int32_t n, char* text);
std::int32_t write_term_avx512(std::int32_t n, char* text);
bool avx2_supported();   // with FMA
bool avx512_supported(); // F with DQ, which converts 64-bit integers to and from double

} // namespace lurno
