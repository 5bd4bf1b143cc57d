// The run: lurno.dat in, lurno.sol out, in the working directory.
#pragma once

#include "register.h"

#include <algorithm>
#include <cstdint>

namespace lurno {

struct implementation;

// t(47845) has 9,999 digits, a full register; t(47846) would need 10,000.
constexpr std::int32_t max_count = 47845;

// Why a count cannot be used: none when it can.
enum class count_fault { none, not_a_number, too_large, out_of_range };

// Reads the count at the start of the bytes that next_byte() gives one at a
// time (a negative value after the last) into n, as formatted extraction of
// a signed 32-bit integer in the "C" locale does: white space skipped, an
// optional sign, decimal digits, nothing read past them. Says whether it is
// a count from 1 to max_count.
template <typename NextByte> count_fault read_count(NextByte next_byte, std::int32_t& n) {
    n = 0; // stays 0 when the bytes hold no number at all
    int byte = next_byte();
    while (byte == ' ' || (byte >= '\t' && byte <= '\r'))
        byte = next_byte();
    const bool negative = byte == '-';
    if (byte == '+' || byte == '-')
        byte = next_byte();
    if (byte < '0' || byte > '9')
        return count_fault::not_a_number;
    constexpr std::int64_t beyond = std::int64_t{INT32_MAX} + 2; // past either limit
    std::int64_t value = 0;
    for (; byte >= '0' && byte <= '9'; byte = next_byte())
        value = std::min(value * 10 + (byte - '0'), beyond);
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return count_fault::too_large;
    n = static_cast<std::int32_t>(value);
    return n < 1 || n > max_count ? count_fault::out_of_range : count_fault::none;
}

// Steps 4 to 6 of a run: clears a, b and c, loads t(1) into a and t(2) into b,
// and iterates to the count n (1 <= n <= max_count). For n >= 3, c and b then
// hold t(n) and a holds t(n - 1), whichever arithmetic moved them there.
void compute(std::int32_t n, digit_register& a, digit_register& b, digit_register& c,
             const implementation& arithmetic);

// Computes the term that lurno.dat asks for with the given arithmetic and
// writes it and a line end to lurno.sol, holding an exclusive lock on it
// from before it is emptied until it is closed. A good run is silent and
// returns 0; a failed one writes one "lurno: " line to stderr, leaves
// lurno.sol empty (untouched when it is lurno.dat itself, and not created when
// lurno.dat cannot be opened) and returns 1. os::prepare_process comes first.
int run(const implementation& arithmetic);

} // namespace lurno
