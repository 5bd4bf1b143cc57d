// Each sweep this CPU runs against term-by-term steps with the register's
// add, over whole registers: every element, lengths included, must match.
#include "implementations.h"
#include "run.h"

#include "guarded_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using lurno::digit_register;
using lurno::register_capacity;
using lurno::register_elements;

// A long sweep: many periods of carries, and terms that grow by some 1,700 digits.
constexpr std::int32_t long_sweep = 8192;

// One step of the sequence as the term-by-term loop takes it, with the register's add.
void plain_step(digit_register& older, digit_register& newer) {
    static digit_register sum;
    lurno::add(older, newer, sum);
    lurno::copy(newer, older);
    lurno::copy(sum, newer);
}

// A register of the given length: random digits, a non-zero top digit, zeros above.
// Where nines_for is given, most digits make a sum of exactly 9 with it.
void fill(digit_register& r, std::int32_t length, std::mt19937& random,
          const digit_register* nines_for = nullptr) {
    lurno::clear(r);
    r[0] = length;
    std::uniform_int_distribution<std::int32_t> digit(0, 9);
    std::bernoulli_distribution run_on(0.97);
    for (std::int32_t j = 1; j <= length; ++j) {
        r[j] = digit(random);
        if (nines_for != nullptr && run_on(random))
            r[j] = 9 - (*nines_for)[j];
    }
    if (length > 0 && r[length] == 0)
        r[length] = 1 + digit(random) % 9;
}

struct Implementation : testing::TestWithParam<lurno::implementation> {
    void SetUp() override {
        if (!GetParam().supported())
            GTEST_SKIP() << GetParam().name << " is not supported by this CPU";
    }

    // Sweeps `steps` from (older, newer), where the registers may live
    // anywhere, and expects what as many plain steps leave.
    static void expect_as_plain(digit_register& older, digit_register& newer, std::int32_t steps) {
        digit_register expected_older, expected_newer;
        std::copy(std::begin(older), std::end(older), expected_older);
        std::copy(std::begin(newer), std::end(newer), expected_newer);
        for (std::int32_t i = 0; i < steps; ++i)
            plain_step(expected_older, expected_newer);
        ASSERT_LE(expected_newer[0], register_capacity) << "the case leaves the registers";

        GetParam().sweep(older, newer, steps);
        const auto where = [&](const digit_register& got, const digit_register& expected) {
            const auto differ = std::mismatch(std::begin(got), std::end(got), expected);
            return differ.first - std::begin(got);
        };
        ASSERT_EQ(where(older, expected_older), register_elements)
            << "older, " << steps << " steps from length " << expected_older[0];
        ASSERT_EQ(where(newer, expected_newer), register_elements)
            << "newer, " << steps << " steps to length " << expected_newer[0];
    }
};

std::string implementation_name(const testing::TestParamInfo<lurno::implementation>& param) {
    return param.param.name;
}

// Lengths on either side of the edges of nine-digit limbs and of vectors of
// 2, 4 and 8 of them, and of capacity.
const std::vector<std::int32_t> edge_lengths = {
    1, 2, 8, 9, 10, 17, 18, 19, 35, 36, 37, 71, 72, 73, 144, 145, 1000, 4095, 9000, 9998, 9999};

// Every count of steps through two periods of carries and more, then a
// spread up to a long sweep.
std::vector<std::int32_t> step_counts() {
    std::vector<std::int32_t> counts;
    for (std::int32_t steps = 1; steps <= 90; ++steps)
        counts.push_back(steps);
    for (const std::int32_t steps : {100, 1000, long_sweep - 1, long_sweep})
        counts.push_back(steps);
    return counts;
}

// The longest terms that the given steps keep within capacity: each step
// adds less than a quarter of a digit.
std::int32_t room_for(std::int32_t length, std::int32_t steps) {
    return std::min(length, register_capacity - steps / 4 - 2);
}

TEST_P(Implementation, SweepsLikePlainStepsAtEveryCountAndLength) {
    std::mt19937 random(1);
    alignas(64) static digit_register older, newer;
    for (const std::int32_t steps : step_counts()) {
        for (const std::int32_t length : edge_lengths) {
            if ((steps > 100 && length % 1000 > 10) || (steps % 10 != 1 && length > 1000))
                continue; // long sweeps at a few lengths: their plain steps take time
            const std::int32_t newer_length = room_for(length, steps);
            fill(newer, newer_length, random);
            fill(older, std::uniform_int_distribution<std::int32_t>(1, newer_length)(random),
                 random);
            expect_as_plain(older, newer, steps);
        }
    }
}

TEST_P(Implementation, CarriesRunThroughNinesAndBlockEdges) {
    std::mt19937 random(2);
    alignas(64) static digit_register older, newer;
    for (const std::int32_t steps : {1, 2, 40, 41, 42, 83, long_sweep}) {
        for (const std::int32_t length : edge_lengths) {
            const std::int32_t newer_length = room_for(length, steps);
            fill(newer, newer_length, random);
            fill(older, newer_length, random, &newer); // sums of 9: carries ripple far
            expect_as_plain(older, newer, steps);
        }
        // Both all nines: the largest limbs a sweep can meet.
        std::fill(older + 1, older + register_capacity, 0);
        std::fill(newer + 1, newer + register_capacity, 0);
        older[0] = newer[0] = room_for(register_capacity, steps);
        std::fill(older + 1, older + 1 + older[0], 9);
        std::fill(newer + 1, newer + 1 + newer[0], 9);
        expect_as_plain(older, newer, steps);
        // 99...9 and 0...01: the first step's carry runs through every digit.
        lurno::clear(older);
        lurno::clear(newer);
        older[0] = 1;
        older[1] = 1;
        newer[0] = 200;
        std::fill(newer + 1, newer + 201, 9);
        expect_as_plain(older, newer, steps);
    }
}

// The sequence itself up to the registers' end: for every count of steps, the
// sweep that first reaches 9,999 digits (its last step carries out of the top
// digit) and the one that ends at the largest count.
TEST_P(Implementation, ReachesTheTopDigitAtFullCapacity) {
    // t(n) for n from `kept` on: every term a sweep below starts from.
    constexpr std::int32_t kept = lurno::max_count - long_sweep - 64;
    static const std::vector<std::vector<std::int32_t>> terms = [] {
        std::vector<std::vector<std::int32_t>> t;
        alignas(64) static digit_register older, newer;
        lurno::clear(older);
        lurno::clear(newer);
        lurno::load(older, 1);
        lurno::load(newer, 2);
        for (std::int32_t n = 2; n <= lurno::max_count; ++n) {
            if (n >= kept)
                t.emplace_back(std::begin(newer), std::end(newer));
            if (n < lurno::max_count)
                plain_step(older, newer);
        }
        return t;
    }();
    const auto term = [&](std::int32_t n) -> const std::vector<std::int32_t>& {
        return terms[static_cast<std::size_t>(n - kept)];
    };
    std::int32_t first_full = kept;
    while (term(first_full)[0] < register_capacity)
        ++first_full;
    ASSERT_EQ(term(first_full - 1)[0], register_capacity - 1);
    ASSERT_GT(first_full - long_sweep - 1, kept);
    alignas(64) static digit_register older, newer;
    for (const std::int32_t steps : step_counts()) {
        for (const std::int32_t last : {first_full, lurno::max_count}) {
            std::copy(term(last - steps - 1).begin(), term(last - steps - 1).end(), older);
            std::copy(term(last - steps).begin(), term(last - steps).end(), newer);
            expect_as_plain(older, newer, steps);
        }
    }
}

// Both registers between inaccessible pages, right after the one before the
// first element of one and right before the one after the last element of
// the other: a read or a write outside the registers faults.
TEST_P(Implementation, TouchesNothingOutsideTheRegisters) {
    const guarded_pages area(2 * sizeof(digit_register));
    ASSERT_TRUE(area.usable());
    auto& low = *reinterpret_cast<digit_register*>(area.begin());
    auto& high = *reinterpret_cast<digit_register*>(area.end() - sizeof(digit_register));
    std::mt19937 random(3);
    for (const std::int32_t steps : {1, 41, long_sweep}) {
        for (const std::int32_t length : {1, 100, room_for(register_capacity, steps)}) {
            fill(high, length, random);
            fill(low, length, random);
            expect_as_plain(low, high, steps);
            fill(low, length, random);
            fill(high, length, random);
            expect_as_plain(high, low, steps);
        }
    }
}

// The run's one pass from t(1) and t(2) writes what the term-by-term loop
// prints: every count through several periods, a spread, and every count
// near capacity.
TEST_P(Implementation, WritesTheTermsOfTheTermByTermLoop) {
    std::vector<std::int32_t> counts;
    for (std::int32_t n = 1; n <= lurno::max_count; ++n)
        if (n <= 300 || n % 97 == 0 || n > lurno::max_count - 100)
            counts.push_back(n);
    alignas(64) static digit_register a, b, c;
    static char expected[register_capacity], got[register_capacity + 1];
    std::int32_t n = 2;
    lurno::compute(n, a, b, c);
    for (const std::int32_t count : counts) {
        for (; n < count; ++n)
            plain_step(a, b); // a, b: t(n - 1), t(n) as the term-by-term loop leaves them
        const std::int32_t length =
            count == 1 ? lurno::print(a, expected) : lurno::print(b, expected);
        std::fill(std::begin(got), std::end(got), 'x');
        ASSERT_EQ(GetParam().write_term(count, got), length) << "count " << count;
        ASSERT_TRUE(std::equal(expected, expected + length, got)) << "count " << count;
        ASSERT_EQ(got[length], 'x') << "count " << count << ": a character past the term";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Implementation, testing::ValuesIn(lurno::implementations),
                         implementation_name);

} // namespace
