// The count at the start of lurno.dat, read as formatted extraction of a
// signed 32-bit integer reads it, from any source of bytes.
#pragma once

#include "capacity.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lurno {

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

// The classes of bytes the count reader skips in bulk, written without
// branches so that the compiler checks many bytes at once in vector lanes.
struct blank_bytes { // white space in the "C" locale: ' ', '\t', '\n', '\v', '\f', '\r'
    bool operator()(unsigned char byte) const {
        return (byte == ' ') | (static_cast<unsigned char>(byte - '\t') <= '\r' - '\t');
    }
};
struct digit_bytes {
    bool operator()(unsigned char byte) const {
        return static_cast<unsigned char>(byte - '0') <= 9;
    }
};
struct zero_bytes {
    bool operator()(unsigned char byte) const {
        return byte == '0';
    }
};

// Whether byte, or -1 for the end, is in the class.
template <typename Class> bool in(Class in_class, int byte) {
    return byte >= 0 && in_class(static_cast<unsigned char>(byte));
}

// Bytes from read(buffer, size, error), which gives up to size bytes and
// returns how many, 0 at the end or -1 with error set, through a buffer the
// caller owns. A failed read ends the bytes as the end does, and is kept.
// The first read may go to a buffer of its own, and the rest to a larger
// one: a short input then touches only memory the caller uses anyway.
template <typename Read> class byte_source {
  public:
    byte_source(Read read, unsigned char* buffer, std::size_t size)
        : byte_source(read, buffer, size, buffer, size) {}
    byte_source(Read read, unsigned char* first, std::size_t first_size, unsigned char* rest,
                std::size_t rest_size)
        : read_(read), buffer_(first), size_(first_size), rest_(rest), rest_size_(rest_size) {}

    // The next byte, or -1 after the last.
    int next() {
        return at_ < held_ || refill() ? buffer_[at_++] : -1;
    }

    // Skips the bytes in_class holds, whole blocks at a time, and returns the
    // first it does not hold, as next() does.
    template <typename InClass> int next_outside(InClass in_class) {
        for (;;) {
            while (held_ - at_ >= block && whole_block(buffer_ + at_, in_class))
                at_ += block;
            while (at_ < held_ && in_class(buffer_[at_]))
                ++at_;
            if (at_ < held_)
                return buffer_[at_++];
            if (!refill())
                return -1;
        }
    }

    int error() const {
        return error_;
    }

  private:
    static constexpr std::ptrdiff_t block = 32; // checked at once, counted in an unsigned char

    // A count rather than a chain of ands: the compiler checks it in vector lanes.
    template <typename InClass>
    static bool whole_block(const unsigned char* bytes, InClass in_class) {
        unsigned char held = 0;
        for (std::ptrdiff_t i = 0; i < block; ++i)
            held = static_cast<unsigned char>(held + in_class(bytes[i]));
        return held == block;
    }

    // False at the end of the bytes.
    bool refill() {
        if (ended_)
            return false;
        if (read_before_) {
            buffer_ = rest_;
            size_ = rest_size_;
        }
        read_before_ = true;
        held_ = std::max<std::ptrdiff_t>(read_(buffer_, size_, error_), 0);
        at_ = 0;
        ended_ = held_ == 0;
        return !ended_;
    }

    Read read_;
    unsigned char* buffer_;
    std::size_t size_;
    unsigned char* rest_;
    std::size_t rest_size_;
    bool read_before_ = false;
    std::ptrdiff_t held_ = 0;
    std::ptrdiff_t at_ = 0;
    bool ended_ = false;
    int error_ = 0;
};

// Reads the count at the start of the bytes, from a byte_source, as
// formatted extraction of a signed 32-bit integer in the "C" locale does:
// white space skipped, an optional sign, decimal digits, nothing read past
// them. Two things an editor may put first are not text to it: a UTF-8 byte
// order mark is skipped, and the byte order mark of UTF-16 is refused. So is
// UTF-16 without a mark, where its NUL bytes show it: a NUL first and then
// white space, a sign or a digit (big-endian), or a NUL between the count's
// first digit and another digit (little-endian, where extraction would stop
// at that NUL and read 1 from "100"). The count must be from 1 to max_count;
// a number below the range of int32 is out of range, as -5 is. Runs of white
// space, leading zeros and digits past the 20 shown are skipped in bulk.
template <typename Source> count_reading read_count(Source& bytes) {
    count_reading reading;
    int byte = bytes.next();
    if (byte == 0xEF && bytes.next() == 0xBB && bytes.next() == 0xBF)
        byte = bytes.next();
    else if (byte == 0xFF || byte == 0xFE) {
        const int second = bytes.next();
        if (second == (byte ^ 0x01))
            reading.fault = count_fault::utf16;
        return reading;
    } else if (byte == 0) {
        const int second = bytes.next();
        if (in(blank_bytes{}, second) || second == '+' || second == '-' ||
            in(digit_bytes{}, second))
            reading.fault = count_fault::utf16;
        return reading;
    }
    if (in(blank_bytes{}, byte))
        byte = bytes.next_outside(blank_bytes{});
    const bool negative = byte == '-';
    if (byte == '+' || byte == '-')
        byte = bytes.next();
    if (!in(digit_bytes{}, byte))
        return reading;
    const int first = byte;
    byte = bytes.next();
    if (byte == 0 && in(digit_bytes{}, bytes.next())) {
        reading.fault = count_fault::utf16;
        return reading;
    }
    constexpr std::int64_t beyond = std::int64_t{INT32_MAX} + 2; // past either limit
    constexpr std::size_t shown = 20;
    char* const digits = reading.number + (negative ? 1 : 0);
    std::size_t significant = 0;
    std::int64_t value = 0;
    if (first != '0') {
        value = first - '0';
        digits[significant++] = static_cast<char>(first);
    } else if (byte == '0') { // leading zeros change nothing
        byte = bytes.next_outside(zero_bytes{});
    }
    for (; in(digit_bytes{}, byte); byte = bytes.next()) {
        if (significant == shown) { // the value is beyond either limit: the rest only end it
            std::copy_n("...", 4, digits + shown);
            byte = bytes.next_outside(digit_bytes{});
            break;
        }
        value = std::min(value * 10 + (byte - '0'), beyond);
        digits[significant++] = static_cast<char>(byte);
    }
    if (value == 0)
        reading.number[0] = '0';
    else if (negative)
        reading.number[0] = '-';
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

} // namespace lurno
