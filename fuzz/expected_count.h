// What formatted extraction of a signed 32-bit integer makes of the first
// bytes of lurno.dat, worked out independently of the stream library.
#pragma once

#include "count.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lurno_fuzz {

// The count the bytes begin with, after a UTF-8 byte order mark and white
// space, when it is from 1 to max_count; 0 when they begin with anything else.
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
    bool any_digit = false;
    std::int64_t value = 0;
    constexpr std::int64_t saturated = std::int64_t{1} << 40;
    for (; i < size && data[i] >= '0' && data[i] <= '9'; ++i) {
        any_digit = true;
        value = std::min(value * 10 + (data[i] - '0'), saturated);
    }
    if (!any_digit || negative || value < 1 || value > lurno::max_count)
        return 0;
    return static_cast<std::int32_t>(value);
}

} // namespace lurno_fuzz
