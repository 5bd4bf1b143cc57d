// The run: lurno.dat in, lurno.sol out, in the working directory.
#pragma once

#include "register.h"

#include <cstdint>
#include <iosfwd>

namespace lurno {

struct implementation;

// t(47845) has 9,999 digits, a full register; t(47846) would need 10,000.
constexpr std::int32_t max_count = 47845;

// Why a count cannot be used: none when it can.
enum class count_fault { none, not_a_number, too_large, out_of_range };

// Reads the count at the start of inp into n by formatted extraction, and
// says whether it is one from 1 to max_count.
count_fault read_count(std::istream& inp, std::int32_t& n);

// Steps 4 to 6 of a run: clears a, b and c, loads t(1) into a and t(2) into b,
// and iterates to the count n (1 <= n <= max_count). For n >= 3, c and b then
// hold t(n) and a holds t(n - 1), whichever arithmetic moved them there.
void compute(std::int32_t n, digit_register& a, digit_register& b, digit_register& c,
             const implementation& arithmetic);

// Computes the term that lurno.dat asks for with the given arithmetic and
// writes it and a line end to lurno.sol, holding an exclusive lock on it
// from before it is emptied until it is closed. A good run is silent and
// returns 0; a failed one writes one "lurno: " line to std::cerr, leaves
// lurno.sol empty (untouched when it is lurno.dat itself, and not created when
// lurno.dat cannot be opened) and returns 1. os::prepare_process comes first.
int run(const implementation& arithmetic);

} // namespace lurno
