// What formatted extraction of a signed 32-bit integer makes of the first
// bytes of lurno.dat, worked out independently of the stream library.
#pragma once

#include "count.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lurno_fuzz {

// The count the bytes begin with, after a UTF-8 byte order mark and white
// space, when it is from 1 to max_count; 0 when they begin with anything else,
// and 0 for UTF-16 text without a byte order mark, little-endian: a count of
// one digit whose next two bytes are a NUL and a digit. (Big-endian text
// begins with a NUL, which begins no count anyway.)
inline std::int32_t expected_count(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        i = 3; // a UTF-8 byte order mark
    const auto space = [](std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < size && space(data[i]))
        ++i;
    bool negative = false;
    if (i < size && (data[i] == '+' || data[i] == '-'))
        negative = data[i++] == '-';
    const auto digit = [&](std::size_t at) {
        return at < size && data[at] >= '0' && data[at] <= '9';
    };
    const std::size_t start = i;
    std::int64_t value = 0;
    constexpr std::int64_t saturated = std::int64_t{1} << 40;
    for (; digit(i); ++i)
        value = std::min(value * 10 + (data[i] - '0'), saturated);
    const bool any_digit = i > start;
    if (i == start + 1 && i < size && data[i] == 0 && digit(i + 1))
        return 0; // "1", NUL, "0": UTF-16LE
    if (!any_digit || negative || value < 1 || value > lurno::max_count)
        return 0;
    return static_cast<std::int32_t>(value);
}

} // namespace lurno_fuzz
