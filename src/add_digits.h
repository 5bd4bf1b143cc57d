// Digit adders behind the register's add: each adds count decimal digits
// (0 to 9, least significant first) of x and y into z, with an incoming carry
// of 0 or 1, and returns the outgoing carry. They read and write exactly
// elements 0 to count - 1 of their arrays and allocate nothing.
#pragma once

#include <cstdint>

namespace lurno {

using digit_adder = std::int32_t (*)(const std::int32_t* x, const std::int32_t* y, std::int32_t* z,
                                     std::int32_t count, std::int32_t carry);

// One digit at a time, the carry passed from each to the next: the portable
// path, and the reference the faster ones are tested against.
std::int32_t add_digits_plain(const std::int32_t* x, const std::int32_t* y, std::int32_t* z,
                              std::int32_t count, std::int32_t carry);

// Carry-lookahead over blocks of 64 digits, on the CPU's vector units: AVX2,
// or AVX-512 with its BW and VBMI extensions. Each may be called only when the
// matching *_supported() says so.
std::int32_t add_digits_avx2(const std::int32_t* x, const std::int32_t* y, std::int32_t* z,
                             std::int32_t count, std::int32_t carry);
std::int32_t add_digits_avx512(const std::int32_t* x, const std::int32_t* y, std::int32_t* z,
                               std::int32_t count, std::int32_t carry);
bool avx2_supported();
bool avx512_supported();

} // namespace lurno
