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
enum class count_fault { none, not_a_number, utf16, too_large, out_of_range };

// What read_count makes of the start of lurno.dat.
struct count_reading {
    count_fault fault = count_fault::not_a_number;
    std::int32_t n = 0; // the count, when fault is none
    // The number as written, for a message: a minus sign if it is below 0,
    // its digits without leading zeros, and "..." for digits past 20.
    char number[32] = "";
};

// Reads the count at the start of the bytes that next_byte() gives one at a
// time (a negative value after the last), as formatted extraction of a
// signed 32-bit integer in the "C" locale does: white space skipped, an
// optional sign, decimal digits, nothing read past them. Two things an editor
// may put first are not text to it: a UTF-8 byte order mark is skipped, and
// the byte order mark of UTF-16 is refused. The count must be from 1 to
// max_count; a number below the range of int32 is out of range, as -5 is.
template <typename NextByte> count_reading read_count(NextByte next_byte) {
    count_reading reading;
    int byte = next_byte();
    if (byte == 0xEF && next_byte() == 0xBB && next_byte() == 0xBF)
        byte = next_byte();
    else if (byte == 0xFF || byte == 0xFE) {
        const int second = next_byte();
        if (second == (byte ^ 0x01))
            reading.fault = count_fault::utf16;
        return reading;
    }
    while (byte == ' ' || (byte >= '\t' && byte <= '\r'))
        byte = next_byte();
    const bool negative = byte == '-';
    if (byte == '+' || byte == '-')
        byte = next_byte();
    if (byte < '0' || byte > '9')
        return reading;
    constexpr std::int64_t beyond = std::int64_t{INT32_MAX} + 2; // past either limit
    constexpr std::size_t shown = 20;
    char* const digits = reading.number + (negative ? 1 : 0);
    std::size_t significant = 0;
    std::int64_t value = 0;
    for (; byte >= '0' && byte <= '9'; byte = next_byte()) {
        value = std::min(value * 10 + (byte - '0'), beyond);
        if (value > 0 && significant < shown)
            digits[significant] = static_cast<char>(byte);
        significant += value > 0 ? 1 : 0;
    }
    if (value == 0)
        reading.number[0] = '0';
    else if (negative)
        reading.number[0] = '-';
    if (significant > shown)
        std::copy_n("...", 4, digits + shown);
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        reading.fault = count_fault::too_large;
    else if (value < 1 || value > max_count)
        reading.fault = count_fault::out_of_range;
    else {
        reading.n = static_cast<std::int32_t>(value);
        reading.fault = count_fault::none;
    }
    return reading;
}

// Steps 4 to 6 of a run, term by term: clears a, b and c, loads t(1) into a
// and t(2) into b, and for each i from 3 to n adds a and b into c, then
// copies b into a and c into b (1 <= n <= max_count).
void compute(std::int32_t n, digit_register& a, digit_register& b, digit_register& c);

// Computes the term that lurno.dat asks for with the given arithmetic (its
// term writer in one pass, or compute and print without one) and
// writes it and a line end to lurno.sol, holding an exclusive lock on it
// from before it is emptied until it is closed. A good run is silent and
// returns 0; a failed one writes one "lurno: " line to stderr, leaves
// lurno.sol empty (untouched when it is lurno.dat itself, and not created when
// lurno.dat cannot be opened) and returns 1. os::prepare_process comes first.
int run(const implementation& arithmetic);

} // namespace lurno
