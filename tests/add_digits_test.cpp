// The block adders against the digit-by-digit one, element for element.
#include "add_digits.h"
#include "guarded_pages.h"
#include "register.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr std::int32_t sentinel = -7;
constexpr std::int32_t margin = 80; // more than a block on either side

struct Adder {
    const char* name;
    bool (*supported)();
    lurno::digit_adder add;
};

void PrintTo(const Adder& adder, std::ostream* os) {
    *os << adder.name;
}

class BlockAdder : public testing::TestWithParam<Adder> {
  protected:
    void SetUp() override {
        if (!GetParam().supported())
            GTEST_SKIP() << GetParam().name << " is not supported by this CPU";
    }

    // Adds with the block adder and with the plain one, the sums placed `shift`
    // elements off the operands' alignment, and expects the same digits, the
    // same carry and no element written outside the sum.
    static void expect_as_plain(const std::vector<std::int32_t>& x,
                                const std::vector<std::int32_t>& y, std::int32_t carry,
                                std::int32_t shift = 0) {
        const auto count = static_cast<std::int32_t>(x.size());
        std::vector<std::int32_t> fast(static_cast<std::size_t>(count + 2 * margin), sentinel);
        std::vector<std::int32_t> plain = fast;
        const std::int32_t at = margin + shift;
        const std::int32_t fast_carry =
            GetParam().add(x.data(), y.data(), fast.data() + at, count, carry);
        const std::int32_t plain_carry =
            lurno::add_digits_plain(x.data(), y.data(), plain.data() + at, count, carry);
        ASSERT_EQ(fast, plain) << "count " << count << ", carry in " << carry << ", shift "
                               << shift;
        ASSERT_EQ(fast_carry, plain_carry) << "count " << count << ", carry in " << carry;
    }
};

std::vector<std::int32_t> random_digits(std::mt19937& random, std::int32_t count) {
    std::uniform_int_distribution<std::int32_t> digit(0, lurno::digit_base - 1);
    std::vector<std::int32_t> digits(static_cast<std::size_t>(count));
    for (auto& d : digits)
        d = digit(random);
    return digits;
}

// Operands whose digit sums are mostly exactly 9, so that carries ripple
// across long runs and block boundaries; the rest are random.
void nines_heavy(std::mt19937& random, std::int32_t count, std::vector<std::int32_t>& x,
                 std::vector<std::int32_t>& y) {
    x = random_digits(random, count);
    y = random_digits(random, count);
    std::bernoulli_distribution run_on(0.97);
    for (std::size_t j = 0; j < x.size(); ++j)
        if (run_on(random))
            y[j] = lurno::digit_base - 1 - x[j];
}

TEST_P(BlockAdder, AgreesOnRandomDigitsOfEveryLength) {
    std::mt19937 random(1);
    for (std::int32_t count = 1; count <= lurno::register_capacity; ++count) {
        const auto x = random_digits(random, count);
        auto y = random_digits(random, count);
        // A shorter y reads as zeros above its length, as in a register.
        std::fill(y.begin() + std::uniform_int_distribution<std::int32_t>(0, count)(random),
                  y.end(), 0);
        expect_as_plain(x, y, count % 2, count % 17);
    }
}

TEST_P(BlockAdder, AgreesWhereCarriesRunAcrossBlocks) {
    std::mt19937 random(2);
    std::vector<std::int32_t> x, y;
    for (std::int32_t count = 1; count <= lurno::register_capacity; count += 1 + count / 64) {
        for (const std::int32_t carry : {0, 1}) {
            nines_heavy(random, count, x, y);
            expect_as_plain(x, y, carry, count % 16);
        }
    }
}

TEST_P(BlockAdder, CarriesThroughAllNines) {
    for (const std::int32_t count : {1, 15, 16, 63, 64, 65, 127, 128, 129, 1000, 9998, 9999}) {
        const std::vector<std::int32_t> nines(static_cast<std::size_t>(count), 9);
        const std::vector<std::int32_t> zeros(static_cast<std::size_t>(count), 0);
        std::vector<std::int32_t> one = zeros;
        one[0] = 1;
        expect_as_plain(nines, one, 0);   // 99...9 + 1: carry out of the top digit
        expect_as_plain(nines, zeros, 1); // the incoming carry does the same
        expect_as_plain(nines, nines, 1); // every digit generates: 9 + 9 + 1
        expect_as_plain(zeros, zeros, 0);
    }
}

// Operands that end at an inaccessible page: a read past the last digit faults.
TEST_P(BlockAdder, ReadsNothingPastTheLastDigit) {
    const guarded_pages area(3 * (lurno::register_elements + 16) * sizeof(std::int32_t));
    ASSERT_TRUE(area.usable());
    auto* end = reinterpret_cast<std::int32_t*>(area.end());
    std::mt19937 random(3);
    for (const std::int32_t count : {1, 7, 16, 17, 63, 64, 100, 1000, 9999}) {
        // x ends at the guard page; y and z end one and two register lengths below it.
        std::int32_t* x = end - count;
        std::int32_t* y = x - count - 5;
        std::int32_t* z = y - count - 3;
        for (std::int32_t j = 0; j < count; ++j) {
            x[j] = static_cast<std::int32_t>(random() % 10);
            y[j] = static_cast<std::int32_t>(random() % 10);
        }
        std::vector<std::int32_t> expected(static_cast<std::size_t>(count));
        const std::int32_t carry = lurno::add_digits_plain(x, y, expected.data(), count, 1);
        EXPECT_EQ(GetParam().add(x, y, z, count, 1), carry);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), z)) << count;
        EXPECT_EQ(GetParam().add(y, z, x, count, 0),
                  lurno::add_digits_plain(y, z, expected.data(), count, 0));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), x)) << count;
    }
}

std::string adder_name(const testing::TestParamInfo<Adder>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BlockAdder,
    testing::Values(Adder{"avx2", lurno::avx2_supported, lurno::add_digits_avx2},
                    Adder{"avx512", lurno::avx512_supported, lurno::add_digits_avx512}),
    adder_name);

} // namespace
