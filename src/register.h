// The digit register: lurno's number form, and its five operations.
//
// A register is a fixed array of register_elements signed 32-bit elements:
//   element 0            the length L, the number of decimal digits (0: no digits)
//   elements 1 .. L      the digits 0 to 9, least significant first, one per element
//   elements above L     0, which add relies on when it reads a shorter operand
// The base is 10 and the capacity register_elements - 1 digits. No operation
// allocates, returns a status or checks capacity: the caller keeps every sum
// within register_capacity digits.
#pragma once

#include "capacity.h"

#include <cstdint>

namespace lurno {

constexpr std::int32_t digit_base = 10;

using digit_register = std::int32_t[register_elements];

// Sets every element to 0.
void clear(digit_register& r);

// Makes r the one-digit value d; elements above 1 are left as they are.
void load(digit_register& r, std::int32_t d);

// z = x + y. Writes z's elements 0 to its new length and nothing above.
void add(const digit_register& x, const digit_register& y, digit_register& z);

// Copies elements 0 to source's length into destination; the rest stay as they are.
void copy(const digit_register& source, digit_register& destination);

// Writes the digits into text, most significant first, as the characters '0'
// to '9': no sign, separator or line end. text has room for r's length.
// Returns how many characters it wrote: the length.
std::int32_t print(const digit_register& r, char* text);

} // namespace lurno
