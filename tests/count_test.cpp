// The count reader over one table of lurno.dat's first bytes, each read in
// pieces of 1, 2, 7 and 64 bytes, held to what the table says and, for the
// count it accepts, to the fuzzer's independent parse.
#include "count.h"
#include "expected_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using lurno::count_fault;
using namespace std::string_literals; // rows with NUL bytes ("\000" is one)

struct row {
    std::string bytes;
    count_fault fault;
    std::int32_t n;     // when fault is none
    const char* number; // as a message would show it
};

const std::string nines_30(30, '9');

// Text as UTF-16 without a byte order mark holds it: a NUL after each byte
// (little-endian) or before it (big-endian).
std::string utf16(const std::string& text, bool little_endian) {
    std::string units;
    for (const char byte : text)
        units += little_endian ? std::string{byte, '\0'} : std::string{'\0', byte};
    return units;
}
std::string utf16le(const std::string& text) {
    return utf16(text, true);
}
std::string utf16be(const std::string& text) {
    return utf16(text, false);
}

const row rows[] = {
    {"10\n", count_fault::none, 10, "10"},
    {"1", count_fault::none, 1, "1"},
    {"47845", count_fault::none, 47845, "47845"},
    {" \t\n\v\f\r+0047845xyz", count_fault::none, 47845, "47845"},
    {"\xef\xbb\xbf 3", count_fault::none, 3, "3"},
    {"", count_fault::not_a_number, 0, ""},
    {"-", count_fault::not_a_number, 0, ""},
    {"+ 5", count_fault::not_a_number, 0, ""},
    {"\000x10"s, count_fault::not_a_number, 0, ""},
    {"\000\000"s, count_fault::not_a_number, 0, ""},
    {"\xef\xbb"
     "10",
     count_fault::not_a_number, 0, ""},
    {"\xff\xfe"
     "1",
     count_fault::utf16, 0, ""},
    {"\xfe\xff", count_fault::utf16, 0, ""},
    // UTF-16 without a byte order mark: big-endian begins with a NUL and
    // then white space, a sign or a digit; little-endian has a NUL between
    // the count's first digit and the next.
    {utf16be("100"), count_fault::utf16, 0, ""},
    {utf16be("1"), count_fault::utf16, 0, ""},
    {utf16be("010"), count_fault::utf16, 0, ""}, // a 0 after the leading NUL is a digit too
    {utf16be(" 5"), count_fault::utf16, 0, ""},
    {utf16be("\n5"), count_fault::utf16, 0, ""},
    {utf16be("+5"), count_fault::utf16, 0, ""},
    {utf16be("-5"), count_fault::utf16, 0, ""},
    {"\00010"s, count_fault::utf16, 0, ""},
    {utf16le("100\r\n"), count_fault::utf16, 0, ""},
    {utf16le("79"), count_fault::utf16, 0, ""},
    {utf16le("0010"), count_fault::utf16, 0, ""},
    {"1\0000"s, count_fault::utf16, 0, ""},
    {" -" + utf16le("79"), count_fault::utf16, 0, ""},
    {"\xef\xbb\xbf" + utf16le("10"), count_fault::utf16, 0, ""},
    {std::string(15, ' ') + utf16le("10"), count_fault::utf16, 0, ""}, // across reads
    // A NUL after the count, or after a second digit, is not UTF-16's.
    {"100\000"s, count_fault::none, 100, "100"},
    {"100\n1\0002"s, count_fault::none, 100, "100"},
    {utf16le("7"), count_fault::none, 7, "7"},
    {"7\000x"s, count_fault::none, 7, "7"},
    {"7\000\0009"s, count_fault::none, 7, "7"},
    {"-0\000"s, count_fault::out_of_range, 0, "0"},
    {"\xff"
     "10",
     count_fault::not_a_number, 0, ""},
    // A byte order mark's bytes doubled are no mark.
    {"\xff\xff"
     "5",
     count_fault::not_a_number, 0, ""},
    {"\xfe\xfe"
     "5",
     count_fault::not_a_number, 0, ""},
    {"0", count_fault::out_of_range, 0, "0"},
    {"05", count_fault::none, 5, "5"}, // one leading zero, then the count
    {"-07", count_fault::out_of_range, 0, "-7"},
    {"-0", count_fault::out_of_range, 0, "0"},
    {"-000", count_fault::out_of_range, 0, "0"},
    {"47846", count_fault::out_of_range, 0, "47846"},
    {"-5", count_fault::out_of_range, 0, "-5"},
    {"2147483647", count_fault::out_of_range, 0, "2147483647"},
    {"-2147483648", count_fault::out_of_range, 0, "-2147483648"},
    {"-2147483649", count_fault::out_of_range, 0, "-2147483649"},
    {"2147483648", count_fault::too_large, 0, "2147483648"},
    {"18446744073709551626", count_fault::too_large, 0, "18446744073709551626"},
    // 20 significant digits are shown, and "..." for any past them.
    {"12345678901234567890", count_fault::too_large, 0, "12345678901234567890"},
    {"123456789012345678901", count_fault::too_large, 0, "12345678901234567890..."},
    {"1234567890123456789012345", count_fault::too_large, 0, "12345678901234567890..."},
    {"00000000000000000000012345678901234567890", count_fault::too_large, 0,
     "12345678901234567890"},
    {"000000000000000000000123456789012345678901", count_fault::too_large, 0,
     "12345678901234567890..."},
    {"-12345678901234567890", count_fault::out_of_range, 0, "-12345678901234567890"},
    {"-123456789012345678901", count_fault::out_of_range, 0, "-12345678901234567890..."},
    {"-98765432109876543210987", count_fault::out_of_range, 0, "-98765432109876543210..."},
    {"-0000000000000000000000012345678901234567890", count_fault::out_of_range, 0,
     "-12345678901234567890"},
    {"-00000000000000000000000123456789012345678901 7", count_fault::out_of_range, 0,
     "-12345678901234567890..."},
    {"-" + nines_30, count_fault::out_of_range, 0, "-99999999999999999999..."},
    {"-00099999999999", count_fault::out_of_range, 0, "-99999999999"},
};

// The reading of bytes delivered piece bytes at a time.
lurno::count_reading read_in_pieces(const std::string& bytes, std::size_t piece) {
    std::size_t at = 0;
    const auto read = [&](unsigned char* buffer, std::size_t room, int& error) {
        const std::size_t given = std::min({piece, room, bytes.size() - at});
        std::memcpy(buffer, bytes.data() + at, given);
        at += given;
        error = 0;
        return static_cast<std::ptrdiff_t>(given);
    };
    unsigned char first[16];
    unsigned char rest[64];
    lurno::byte_source source(read, first, sizeof first, rest, sizeof rest);
    return lurno::read_count(source);
}

TEST(CountReader, ReadsEachRowInAnyPieces) {
    for (const row& r : rows) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(r.bytes.data());
        EXPECT_EQ(lurno_fuzz::expected_count(data, r.bytes.size()),
                  r.fault == count_fault::none ? r.n : 0)
            << "the model on " << r.bytes;
        for (const std::size_t piece : std::initializer_list<std::size_t>{1, 2, 7, 64}) {
            const lurno::count_reading reading = read_in_pieces(r.bytes, piece);
            SCOPED_TRACE("[" + r.bytes + "] in pieces of " + std::to_string(piece));
            EXPECT_EQ(reading.fault, r.fault);
            if (r.fault == count_fault::none) {
                EXPECT_EQ(reading.n, r.n);
            }
            EXPECT_STREQ(reading.number, r.number);
        }
    }
}

} // namespace
