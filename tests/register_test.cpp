/*
 * Tests the digit register's clear, load, copy, add and print against its layout: element 0 holds
 * the length, and elements 1 to length hold the digits, least significant first. Before each
 * operation, the registers are filled with a sentinel, so any element written beyond the
 * operation's reach shows. The add cases, one test per case, check the sum, that nothing above the
 * new length is written, and that the operands come out unchanged.
 */
#include "register.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using lurno::digit_register;
using lurno::register_elements;

constexpr std::int32_t sentinel = -7; // never a digit, so any stray write shows

// Fills r with the decimal text, most significant digit first, zeros above.
void set(digit_register& r, const std::string& decimal) {
    // Clearing first leaves zeros above the length, which the element-by-element comparisons rely
    // on.
    lurno::clear(r);
    r[0] = static_cast<std::int32_t>(decimal.size());
    // Reverses the text into the register. For example, "1597" gives r[4]=1, r[3]=5, r[2]=9 and
    // r[1]=7.
    for (std::size_t k = 0; k < decimal.size(); ++k)
        r[decimal.size() - k] = decimal[k] - '0';
}

// What print writes. It must say how many characters it wrote and write
// nothing past them.
std::string printed(const digit_register& r) {
    // One '#' more than a full register has digits, so a write one past the length would show.
    std::string text(lurno::register_capacity + 1, '#');
    const auto length = static_cast<std::size_t>(lurno::print(r, text.data()));
    EXPECT_EQ(length, static_cast<std::size_t>(r[0]));
    EXPECT_EQ(text.find_first_not_of('#', length), std::string::npos);
    return text.substr(0, length);
}

TEST(Register, DigitsAreStoredLeastSignificantFirst) {
    digit_register five, eight, sum;
    lurno::clear(five);
    lurno::clear(eight);
    lurno::load(five, 5);
    lurno::load(eight, 8);
    lurno::add(five, eight, sum);
    EXPECT_EQ(sum[0], 2);
    EXPECT_EQ(sum[1], 3);
    EXPECT_EQ(sum[2], 1);
    EXPECT_EQ(printed(sum), "13");
}

// Clearing zeros the length as well as every digit, so print writes no characters.
TEST(Register, ClearedRegisterPrintsNothing) {
    digit_register r;
    std::fill(std::begin(r), std::end(r), sentinel);
    lurno::clear(r);
    EXPECT_TRUE(std::all_of(std::begin(r), std::end(r), [](std::int32_t e) { return e == 0; }));
    EXPECT_EQ(printed(r), "");
}

// Load does not clear: every element from 2 on keeps the sentinel.
TEST(Register, LoadTouchesOnlyLengthAndFirstDigit) {
    digit_register r;
    std::fill(std::begin(r), std::end(r), sentinel);
    lurno::load(r, 7);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 7);
    EXPECT_TRUE(std::all_of(r + 2, std::end(r), [](std::int32_t e) { return e == sentinel; }));
}

// Covers an empty register (the length element alone), one digit, several digits, and every digit
// element.
TEST(Register, CopyWritesExactlyLengthPlusOneElements) {
    for (const std::string& value : {std::string(), std::string("4"), std::string("1597"),
                                     std::string(lurno::register_capacity, '8')}) {
        digit_register source, destination;
        set(source, value);
        std::fill(std::begin(destination), std::end(destination), sentinel);
        lurno::copy(source, destination);
        const auto written = static_cast<std::size_t>(value.size() + 1);
        EXPECT_TRUE(std::equal(source, source + written, destination)) << value.size();
        EXPECT_TRUE(std::all_of(destination + written, std::end(destination), [](std::int32_t e) {
            return e == sentinel;
        })) << value.size();
    }
}

struct AddCase {
    const char* name;
    std::string x, y, sum;
};

// Lets gtest show a case by its name and operand sizes instead of thousands of digits.
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name << " (" << c.x.size() << " + " << c.y.size() << " digits)";
}

// Gives gtest each case's name as its test name, so names must be unique and made of letters,
// digits and underscores.
std::string case_name(const testing::TestParamInfo<AddCase>& param) {
    return param.param.name;
}

class Add : public testing::TestWithParam<AddCase> {};

// z is filled with the sentinel: add must write its digits 1 to the new length and stop there.
TEST_P(Add, WritesTheSumAndNothingAboveIt) {
    const AddCase& c = GetParam();
    digit_register x, y, z, x_before, y_before;
    set(x, c.x);
    set(y, c.y);
    // Snapshots of the operands, to show afterwards that add did not change them.
    std::copy(std::begin(x), std::end(x), x_before);
    std::copy(std::begin(y), std::end(y), y_before);
    std::fill(std::begin(z), std::end(z), sentinel);

    lurno::add(x, y, z);

    digit_register expected;
    set(expected, c.sum);
    // The length element and the sum's digits: all that add may write.
    const auto written = c.sum.size() + 1;
    EXPECT_TRUE(std::equal(expected, expected + written, z));
    EXPECT_TRUE(
        std::all_of(z + written, std::end(z), [](std::int32_t e) { return e == sentinel; }));
    EXPECT_EQ(printed(z), c.sum);
    EXPECT_TRUE(std::equal(std::begin(x), std::end(x), x_before));
    EXPECT_TRUE(std::equal(std::begin(y), std::end(y), y_before));
}

// Adding 1 to capacity - 1 nines carries all the way up and fills the register's last digit
// element.
const std::string nines_below_capacity(lurno::register_capacity - 1, '9');
// Fours plus fives fill every element with no carry.
const std::string fours(lurno::register_capacity, '4');
const std::string fives(lurno::register_capacity, '5');

INSTANTIATE_TEST_SUITE_P(
    Cases, Add,
    testing::Values(AddCase{"one_plus_two", "1", "2", "3"},
                    AddCase{"five_plus_eight", "5", "8", "13"},
                    // the shorter operand's element 3 reads as 0, on either side
                    AddCase{"shorter_first", "89", "144", "233"},
                    AddCase{"shorter_second", "144", "89", "233"},
                    AddCase{"carry_makes_new_digit", "9", "1", "10"},
                    AddCase{"carry_runs_through_nines", "999999", "1", "1000000"},
                    AddCase{"carry_runs_through_shorter", "1", "999999", "1000000"},
                    AddCase{"terms_19_and_20", "4181", "6765", "10946"},
                    AddCase{"carry_into_last_element", nines_below_capacity, "1",
                            "1" + std::string(nines_below_capacity.size(), '0')},
                    AddCase{"full_register_no_carry", fours, fives,
                            std::string(lurno::register_capacity, '9')}),
    case_name);

} // namespace
