// Each implementation this CPU runs: its squares against a plain
// multiplication written here, and its terms against the term-by-term loop
// with the register's add.
#include "implementations.h"
#include "run.h"

#include "guarded_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using lurno::largest_square;
using lurno::limb;
using lurno::limb_base;

// a * a by rows, every pair both ways, each product carried at once.
std::vector<limb> reference_square(const std::vector<limb>& a) {
    std::vector<limb> r(2 * a.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < a.size(); ++j) {
            const std::uint64_t value = std::uint64_t{a[i]} * a[j] + r[i + j] + carry;
            r[i + j] = static_cast<limb>(value % limb_base);
            carry = value / limb_base;
        }
        for (std::size_t k = i + a.size(); carry > 0; ++k) {
            const std::uint64_t value = r[k] + carry;
            r[k] = static_cast<limb>(value % limb_base);
            carry = value / limb_base;
        }
    }
    return r;
}

enum class pattern { nines, random, zero_runs };

std::vector<limb> limbs_of(pattern kind, std::int32_t n, std::mt19937& random) {
    std::uniform_int_distribution<limb> any(0, limb_base - 1);
    std::vector<limb> a(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < a.size(); ++i) {
        switch (kind) {
        case pattern::nines:
            a[i] = limb_base - 1;
            break;
        case pattern::random:
            a[i] = any(random);
            break;
        case pattern::zero_runs: // runs of zero limbs between runs of large ones
            a[i] = (i / 7) % 2 == 0 ? 0 : limb_base - 1 - any(random) % 1000;
            break;
        }
    }
    a.back() = std::max<limb>(a.back(), 1);
    return a;
}

// Where the square's result lies against its operand.
enum class placement { in_place, above, apart };

struct Implementation : testing::TestWithParam<lurno::implementation> {
    void SetUp() override {
        if (!GetParam().supported())
            GTEST_SKIP() << GetParam().name << " is not supported by this CPU";
    }

    // Squares a with the given Karatsuba threshold, the result ending right
    // before an inaccessible page, the scratch too, and expects the reference.
    static void expect_square(const std::vector<limb>& a, std::int32_t threshold, placement where) {
        const auto n = static_cast<std::int32_t>(a.size());
        const std::size_t result_bytes = 2 * a.size() * sizeof(limb);
        const std::size_t offset = where == placement::above ? a.size() / 2 + 1 : 0;
        const guarded_pages area(result_bytes + offset * sizeof(limb));
        const std::size_t scratch_limbs =
            static_cast<std::size_t>(lurno::square_scratch(n, threshold));
        const guarded_pages scratch_area(std::max<std::size_t>(scratch_limbs, 1) * sizeof(limb));
        const guarded_pages apart_area(a.size() * sizeof(limb));
        ASSERT_TRUE(area.usable() && scratch_area.usable() && apart_area.usable());
        auto* const r = reinterpret_cast<limb*>(area.end() - result_bytes);
        limb* const operand = where == placement::in_place ? r
                              : where == placement::above
                                  ? r - offset
                                  : reinterpret_cast<limb*>(apart_area.end()) - a.size();
        auto* const scratch = reinterpret_cast<limb*>(scratch_area.end()) - scratch_limbs;
        std::copy(a.begin(), a.end(), operand);
        const lurno::squaring how{GetParam().squares.basecase, threshold};
        lurno::square(operand, n, r, scratch, how);
        const std::vector<limb> expected = reference_square(a);
        const auto differ = std::mismatch(expected.begin(), expected.end(), r);
        ASSERT_EQ(differ.first, expected.end())
            << "length " << n << ", threshold " << threshold << ": limb "
            << differ.first - expected.begin() << " of " << expected.size();
    }
};

std::string implementation_name(const testing::TestParamInfo<lurno::implementation>& param) {
    return param.param.name;
}

// Every length a run can square, with the implementation's own threshold,
// each pattern and each placement: all nines makes the largest columns.
TEST_P(Implementation, SquaresEveryLengthAsTheReference) {
    std::mt19937 random(1);
    for (std::int32_t n = 1; n <= largest_square; ++n)
        for (const pattern kind : {pattern::nines, pattern::random, pattern::zero_runs})
            for (const placement where : {placement::in_place, placement::above, placement::apart})
                expect_square(limbs_of(kind, n, random), GetParam().squares.karatsuba_threshold,
                              where);
}

// Karatsuba's split taken deep, at odd lengths and at every length around low thresholds.
TEST_P(Implementation, SquaresWithKaratsubaAtLowThresholds) {
    std::mt19937 random(2);
    for (const std::int32_t threshold : {lurno::min_karatsuba_threshold, 5, 8, 13, 24, 64})
        for (std::int32_t n = 1; n <= largest_square; n += n < 3 * threshold ? 1 : 17)
            for (const pattern kind : {pattern::nines, pattern::random, pattern::zero_runs})
                expect_square(limbs_of(kind, n, random), threshold, placement::in_place);
}

// The counts to check write_term at: every one, or with a stride from the
// environment (LURNO_TERM_STRIDE) where runs are slow, under sanitizers or an
// emulator, with the counts near capacity always.
std::vector<std::int32_t> counts_to_check() {
    const char* stride_text = std::getenv("LURNO_TERM_STRIDE");
    const int stride = stride_text != nullptr ? std::max(1, std::atoi(stride_text)) : 1;
    std::vector<std::int32_t> counts;
    for (std::int32_t n = 1; n <= lurno::max_count; ++n)
        if (n <= 300 || n % stride == 0 || n > lurno::max_count - 100)
            counts.push_back(n);
    return counts;
}

// The text write_term makes is what the term-by-term loop prints, and it
// writes nothing past it.
TEST_P(Implementation, WritesTheTermsOfTheTermByTermLoop) {
    alignas(64) static lurno::digit_register a, b, c, sum;
    static char expected[lurno::register_capacity];
    static char got[lurno::register_capacity + 1];
    std::int32_t n = 2;
    lurno::compute(n, a, b, c); // a, b: t(n - 1), t(n)
    for (const std::int32_t count : counts_to_check()) {
        for (; n < count; ++n) {
            lurno::add(a, b, sum);
            lurno::copy(b, a);
            lurno::copy(sum, b);
        }
        const std::int32_t length =
            count == 1 ? lurno::print(a, expected) : lurno::print(b, expected);
        std::fill(std::begin(got), std::end(got), 'x');
        ASSERT_EQ(lurno::write_term(count, got, GetParam().squares), length) << "count " << count;
        ASSERT_TRUE(std::equal(expected, expected + length, got)) << "count " << count;
        ASSERT_EQ(got[length], 'x') << "count " << count << ": a character past the term";
    }
}

// The run's own buffer: the text shares it with the limbs it was made from.
TEST_P(Implementation, WritesIntoItsWorkingMemory) {
    for (const std::int32_t count : {1, 3, 1000, lurno::max_count}) {
        static char expected[lurno::register_capacity];
        const std::int32_t length = lurno::write_term(count, expected, GetParam().squares);
        char* const text = lurno::working_memory();
        ASSERT_EQ(lurno::write_term(count, text, GetParam().squares), length);
        ASSERT_TRUE(std::equal(expected, expected + length, text)) << "count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Implementation, testing::ValuesIn(lurno::implementations),
                         implementation_name);

} // namespace
