// Each kernel this CPU runs, and the term-by-term loop, one table through
// all of them: the squares against a plain multiplication written apart
// from lurno's own, and the terms against the recurrence itself, added in
// decimal text here, and Cassini's identity.
#include "arithmetic.h"
#include "square.h"

#include "guarded_pages.h"
#include "reference_product.h"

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

// Where the square's result lies against its operand: the operand itself,
// or apart from it, right below (as Karatsuba squares a's top half) or far.
enum class placement { in_place, adjacent, apart };

struct computation {
    const char* name;
    lurno::arithmetic how;
};

// Every kernel, as a run takes one by name, the kernel chosen for each
// count as lurno chooses it, and the term-by-term loop: one table.
std::vector<computation> every_computation() {
    std::vector<computation> all;
    for (const lurno::kernel& k : lurno::every_kernel)
        all.push_back({k.name, {lurno::arithmetic::one_kernel, &k}});
    all.push_back({"chosen", lurno::lurnos_way});
    all.push_back({"plain", {lurno::arithmetic::term_by_term, nullptr}});
    return all;
}

struct Implementation : testing::TestWithParam<computation> {
    void SetUp() override {
        if (takes_squares() && !kernel().runs_here())
            GTEST_SKIP() << "this CPU cannot run " << kernel().name;
    }

    static bool takes_squares() {
        return GetParam().how.way == lurno::arithmetic::one_kernel;
    }
    static const lurno::kernel& kernel() {
        return *GetParam().how.squares;
    }

    // Squares a with the given Karatsuba threshold, the result ending right
    // before an inaccessible page, the scratch too (so that a basecase that
    // took more than its share faults), and expects the reference.
    static void expect_square(const std::vector<limb>& a, std::int32_t threshold, placement where) {
        const auto n = static_cast<std::int32_t>(a.size());
        const std::size_t result_bytes = 2 * a.size() * sizeof(limb);
        const std::size_t offset = where == placement::adjacent ? a.size() : 0;
        const guarded_pages area(result_bytes + offset * sizeof(limb));
        const auto scratch_limbs = static_cast<std::size_t>(lurno::square_scratch(n, threshold));
        const guarded_pages scratch_area(scratch_limbs * sizeof(limb));
        const guarded_pages apart_area(a.size() * sizeof(limb));
        ASSERT_TRUE(area.usable() && scratch_area.usable() && apart_area.usable());
        auto* const r = reinterpret_cast<limb*>(area.end() - result_bytes);
        limb* const operand = where == placement::in_place ? r
                              : where == placement::adjacent
                                  ? r - offset
                                  : reinterpret_cast<limb*>(apart_area.end()) - a.size();
        auto* const scratch = reinterpret_cast<limb*>(scratch_area.end()) - scratch_limbs;
        std::copy(a.begin(), a.end(), operand);
        const lurno::squaring how{kernel().square, threshold};
        lurno::square(operand, n, r, scratch, how);
        const std::vector<limb> expected = reference_product(a, a);
        const auto differ = std::mismatch(expected.begin(), expected.end(), r);
        ASSERT_EQ(differ.first, expected.end())
            << "length " << n << ", threshold " << threshold << ": limb "
            << differ.first - expected.begin() << " of " << expected.size();
    }
};

std::string implementation_name(const testing::TestParamInfo<computation>& param) {
    return param.param.name;
}

// Every length a run can square, with the implementation's own threshold,
// each pattern and each placement: all nines makes the largest columns.
TEST_P(Implementation, SquaresEveryLengthAsTheReference) {
    if (!takes_squares())
        GTEST_SKIP() << GetParam().name << " takes no squares";
    std::mt19937 random(1);
    for (std::int32_t n = 1; n <= largest_square; ++n)
        for (const pattern kind : {pattern::nines, pattern::random, pattern::zero_runs})
            for (const placement where :
                 {placement::in_place, placement::adjacent, placement::apart})
                expect_square(limbs_of(kind, n, random), kernel().karatsuba_threshold, where);
}

// Karatsuba's split taken deep, at odd lengths and at every length around low thresholds.
TEST_P(Implementation, SquaresWithKaratsubaAtLowThresholds) {
    if (!takes_squares())
        GTEST_SKIP() << GetParam().name << " takes no squares";
    std::mt19937 random(2);
    for (const std::int32_t threshold : {lurno::min_karatsuba_threshold, 5, 8, 13, 24, 64})
        for (std::int32_t n = 1; n <= largest_square; n += n < 3 * threshold ? 1 : 17)
            for (const pattern kind : {pattern::nines, pattern::random, pattern::zero_runs})
                expect_square(limbs_of(kind, n, random), threshold, placement::in_place);
}

// Operands whose split at the top, at every threshold up to their length,
// makes the middle term's carry 1 with a limb of it exactly limb_base on the
// way, and add_in's carry run on 2, 4 and 5 limbs past the middle term:
// found by a search over limbs of 0, 1, limb_base / 2 and the largest two.
TEST_P(Implementation, SquaresWithKaratsubaCarriesThatRunFar) {
    if (!takes_squares())
        GTEST_SKIP() << GetParam().name << " takes no squares";
    constexpr limb half = limb_base / 2, nines = limb_base - 1, eights = limb_base - 2;
    const std::vector<limb> operands[] = {
        {nines, half, 0, nines, eights, eights, eights, eights},
        {nines, 24700636, nines, half, eights, nines, 1, 0, nines, nines, 0, half},
        {nines, nines, half, nines, nines, nines, 0, eights, 0, 0, nines, nines, nines, 0, 0, half},
    };
    for (const std::vector<limb>& a : operands)
        for (auto threshold = lurno::min_karatsuba_threshold;
             threshold <= static_cast<std::int32_t>(a.size()); ++threshold)
            expect_square(a, threshold, placement::in_place);
}

// t(n) as the implementation writes it, into a workspace of the test's own.
std::string term(std::int32_t n) {
    alignas(64) static lurno::workspace space;
    const std::int32_t length = lurno::compute_term(n, Implementation::GetParam().how, space);
    return std::string(space.answer.text, static_cast<std::size_t>(length));
}

// x + y, in decimal text.
std::string sum(const std::string& x, const std::string& y) {
    std::string z; // least significant digit first, then turned round
    int carry = 0;
    for (std::size_t i = 0; i < std::max(x.size(), y.size()) || carry != 0; ++i) {
        const int digit = carry + (i < x.size() ? x[x.size() - 1 - i] - '0' : 0) +
                          (i < y.size() ? y[y.size() - 1 - i] - '0' : 0);
        z.push_back(static_cast<char>('0' + digit % 10));
        carry = digit / 10;
    }
    std::reverse(z.begin(), z.end());
    return z;
}

// The counts to check: every one; or where runs are slow (the sanitizers,
// an emulator) the first 300, every stride-th from the environment
// (LURNO_TERM_STRIDE) and the last 100; and for the term-by-term loop,
// whose terms each take all the terms before them, the first 300, every
// 4999th and the last two.
std::vector<std::int32_t> counts_to_check(bool term_by_term) {
    const char* stride_text = std::getenv("LURNO_TERM_STRIDE");
    int stride = stride_text != nullptr ? std::max(1, std::atoi(stride_text)) : 1;
    const std::int32_t last = term_by_term ? 2 : 100;
    if (term_by_term)
        stride = std::max(stride, 4999);
    std::vector<std::int32_t> counts;
    for (std::int32_t n = 1; n <= lurno::max_count; ++n)
        if (n <= 300 || n % stride == 0 || n > lurno::max_count - last)
            counts.push_back(n);
    return counts;
}

// t(1) = 1, t(2) = 2, and each term the sum of the two before: together they
// are the sequence. Where every count is checked, each term is the sum of
// the two it checked before, and so the chain proves every one; elsewhere
// each is the sum of two written for it.
TEST_P(Implementation, WritesEachTermAsTheSumOfTheTwoBefore) {
    ASSERT_EQ(term(1), "1");
    ASSERT_EQ(term(2), "2");
    std::int32_t before_count = 2;
    std::string before_last = "1", last = "2"; // t(before_count - 1), t(before_count)
    for (const std::int32_t n : counts_to_check(!takes_squares())) {
        if (n <= 2)
            continue;
        if (n != before_count + 1) {
            before_last = term(n - 2);
            last = term(n - 1);
        }
        const std::string written = term(n);
        ASSERT_EQ(written, sum(before_last, last)) << "count " << n;
        before_last = last;
        last = written;
        before_count = n;
    }
}

// The limbs of a decimal text, least significant first.
std::vector<limb> limbs_of_text(const std::string& text) {
    std::vector<limb> x;
    for (auto end = static_cast<std::ptrdiff_t>(text.size()); end > 0; end -= lurno::limb_digits) {
        limb value = 0;
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, end - lurno::limb_digits); i < end; ++i)
            value = value * 10 + static_cast<limb>(text[static_cast<std::size_t>(i)] - '0');
        x.push_back(value);
    }
    return x;
}

// x == y + 1, both trimmed of zero limbs on top.
bool one_more(std::vector<limb> x, std::vector<limb> y) {
    for (std::size_t i = 0; i < y.size() && ++y[i] == limb_base; ++i) {
        y[i] = 0;
        if (i + 1 == y.size())
            y.push_back(0);
    }
    for (auto* number : {&x, &y})
        while (number->size() > 1 && number->back() == 0)
            number->pop_back();
    return x == y;
}

// Cassini's identity, t(n-1) t(n+1) - t(n)^2 = (-1)^(n+1), with the
// reference multiplication: up to t(max_count) itself.
TEST_P(Implementation, PassesCassinisIdentity) {
    for (const std::int32_t n : {2, 3, 10, 99, 1000, 4785, 23922, lurno::max_count - 1}) {
        const std::vector<limb> outer =
            reference_product(limbs_of_text(term(n - 1)), limbs_of_text(term(n + 1)));
        const std::vector<limb> at = limbs_of_text(term(n));
        const std::vector<limb> inner = reference_product(at, at);
        EXPECT_TRUE(n % 2 == 1 ? one_more(outer, inner) : one_more(inner, outer)) << "count " << n;
    }
}

// Every count's numbers and text fit the room places_for gives them. The
// digits of each F(j) are counted exactly here, by adding in base 10^9,
// where places_for bounds them from above: the pair takes twice F(k)'s
// limbs and one more, k = (n+1)/2, and the text of t(n) = F(n+1) and a line
// end of up to two bytes lie before `high`.
TEST(Places, EveryCountsNumbersAndTextFitTheirRoom) {
    constexpr std::uint32_t base = 1000000000;
    std::vector<std::uint32_t> before{0}, now{1}; // F(j-1), F(j) from j = 1
    std::vector<std::int32_t> digits{0, 1};       // of F(j)
    for (std::int32_t j = 2; j <= lurno::max_count + 1; ++j) {
        std::vector<std::uint32_t> next(now.size() + 1, 0);
        std::uint32_t carry = 0;
        for (std::size_t i = 0; i < now.size(); ++i) {
            const std::uint32_t sum = now[i] + (i < before.size() ? before[i] : 0) + carry;
            next[i] = sum % base;
            carry = sum / base;
        }
        next.back() = carry;
        if (next.back() == 0)
            next.pop_back();
        before = std::move(now);
        now = std::move(next);
        digits.push_back(
            static_cast<std::int32_t>(9 * (now.size() - 1) + std::to_string(now.back()).size()));
    }
    const auto digits_of = [&digits](std::int32_t j) {
        return digits[static_cast<std::size_t>(j)];
    };
    for (std::int32_t n = 1; n <= lurno::max_count; ++n) {
        const lurno::doubling_places places = lurno::places_for(n);
        const std::int32_t k_digits = digits_of((n + 1) / 2);
        const std::int32_t k_limbs = (k_digits + lurno::limb_digits - 1) / lurno::limb_digits;
        ASSERT_GE(places.pair, 2 * k_limbs + 1) << "count " << n;
        ASSERT_GE(places.high * static_cast<std::int32_t>(sizeof(limb)), digits_of(n + 1) + 2)
            << "count " << n;
        ASSERT_GE(places.scratch, places.high + places.pair) << "count " << n;
    }
}

// lurno's way takes the definition below the count from which asking the
// CPU pays, and from it the last row of the table this CPU runs.
TEST(Dispatch, TakesTheDefinitionBelowTheCpuCheckAndTheFastestFrom) {
    const lurno::kernel* fastest = &lurno::every_kernel[0];
    for (const lurno::kernel& k : lurno::every_kernel)
        if (k.runs_here())
            fastest = &k;
    for (const std::int32_t n : {1, 3, 1000, lurno::cpu_check_from - 1})
        EXPECT_EQ(&lurno::kernel_for(n), &lurno::every_kernel[0]) << "count " << n;
    for (const std::int32_t n : {lurno::cpu_check_from, lurno::max_count})
        EXPECT_EQ(&lurno::kernel_for(n), fastest) << "count " << n;
}

// lurno_with's names: plain, each kernel's, and nothing else.
TEST(Dispatch, NamesEachWayLurnoWithTakes) {
    lurno::arithmetic how{};
    ASSERT_TRUE(lurno::arithmetic_named("plain", how));
    EXPECT_EQ(how.way, lurno::arithmetic::term_by_term);
    for (const lurno::kernel& k : lurno::every_kernel) {
        ASSERT_TRUE(lurno::arithmetic_named(k.name, how)) << k.name;
        EXPECT_EQ(how.way, lurno::arithmetic::one_kernel) << k.name;
        EXPECT_EQ(how.squares, &k) << k.name;
    }
    for (const char* other : {"", "Plain", "portable ", "chosen", "plainx"})
        EXPECT_FALSE(lurno::arithmetic_named(other, how)) << '"' << other << '"';
}

int counted_squares = 0;
void counting_square(const limb* a, std::int32_t n, limb* r, limb* scratch) {
    ++counted_squares;
    lurno::square_portable(a, n, r, scratch);
}
bool runs_anywhere() {
    return true;
}

// A run given one kernel squares with that kernel, and one given the term
// by term way adds in the registers, whatever the count would choose.
TEST(Dispatch, ComputesTheWayItIsGiven) {
    const lurno::kernel counting{"counting", lurno::every_kernel[0].karatsuba_threshold,
                                 counting_square, runs_anywhere};
    alignas(64) static lurno::workspace space;
    for (const std::int32_t n : {1000, lurno::max_count}) {
        counted_squares = 0;
        lurno::compute_term(n, {lurno::arithmetic::one_kernel, &counting}, space);
        EXPECT_GT(counted_squares, 0) << "count " << n;
    }
    lurno::clear(space.plain.registers[2]);
    const std::int32_t length =
        lurno::compute_term(1000, {lurno::arithmetic::term_by_term, nullptr}, space);
    EXPECT_EQ(space.plain.registers[2][0], length); // t(1000) in the register it ends in
}

INSTANTIATE_TEST_SUITE_P(Table, Implementation, testing::ValuesIn(every_computation()),
                         implementation_name);

} // namespace
