// Each adder and each sweep this CPU runs against the plain adder, on
// registers built from the fuzz bytes: two lengths, an incoming carry, a count
// of sweep steps, then digits. Bytes from 200 up stand for runs of 9s, and
// digits past the bytes are 9s, so carries ripple far. Whole registers must
// match, above the lengths too.
#include "implementations.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

constexpr std::int32_t sentinel = -7;

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::int32_t nines_left = 0;

    std::uint8_t byte() {
        return at < size ? data[at++] : 0;
    }
    std::int32_t digit() {
        if (nines_left > 0 || at >= size) {
            nines_left -= 1;
            return 9;
        }
        const std::uint8_t b = data[at++];
        if (b < 200)
            return b % lurno::digit_base;
        nines_left = (b - 199) * 8 - 1;
        return 9;
    }
};

// A register of the given length; its top digit is never 0.
void fill(lurno::digit_register& r, Source& source, std::int32_t length) {
    std::fill(std::begin(r), std::end(r), 0);
    r[0] = length;
    for (std::int32_t j = 1; j <= length; ++j)
        r[j] = source.digit();
    if (length > 0 && r[length] == 0)
        r[length] = 1;
}

// Moves (older, newer) on by the given steps as the term-by-term loop does,
// with the plain adder; false when a term would leave the registers.
bool plain_steps(lurno::digit_register& older, lurno::digit_register& newer, std::int32_t steps) {
    static lurno::digit_register sum;
    for (std::int32_t i = 0; i < steps; ++i) {
        const std::int32_t length = newer[0];
        std::copy(std::begin(newer), std::end(newer), sum);
        if (lurno::add_digits_plain(older + 1, newer + 1, sum + 1, length, 0) > 0) {
            if (length == lurno::register_capacity)
                return false;
            sum[0] = length + 1;
            sum[length + 1] = 1;
        }
        lurno::copy(newer, older);
        lurno::copy(sum, newer);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Source source{data, size};
    const auto length = [&] {
        const std::int32_t high = source.byte();
        return (high << 8 | source.byte()) % (lurno::register_capacity + 1);
    };
    const std::int32_t x_length = length();
    const std::int32_t y_length = length();
    const std::int32_t carry_in = source.byte() & 1;
    const std::int32_t steps = 1 + source.byte() % lurno::sweep_steps;
    static lurno::digit_register x, y, expected, got;
    fill(x, source, x_length);
    fill(y, source, y_length);
    const std::int32_t count = std::max(x_length, y_length);

    std::fill(std::begin(expected), std::end(expected), sentinel);
    const std::int32_t carry = lurno::add_digits_plain(x + 1, y + 1, expected + 1, count, carry_in);
    for (const lurno::implementation& candidate : lurno::implementations) {
        if (!candidate.supported())
            continue;
        std::fill(std::begin(got), std::end(got), sentinel);
        if (candidate.add(x + 1, y + 1, got + 1, count, carry_in) != carry ||
            !std::equal(std::begin(got), std::end(got), expected))
            __builtin_trap();
    }

    // The sweeps take the shorter register as the older term.
    static lurno::digit_register older, newer, before_older, before_newer;
    const bool x_older = x_length <= y_length;
    std::copy(std::begin(x_older ? x : y), std::end(x_older ? x : y), older);
    std::copy(std::begin(x_older ? y : x), std::end(x_older ? y : x), newer);
    std::copy(std::begin(older), std::end(older), before_older);
    std::copy(std::begin(newer), std::end(newer), before_newer);
    if (!plain_steps(older, newer, steps))
        return 0;
    for (const lurno::implementation& candidate : lurno::implementations) {
        if (!candidate.supported())
            continue;
        static lurno::digit_register got_older, got_newer;
        std::copy(std::begin(before_older), std::end(before_older), got_older);
        std::copy(std::begin(before_newer), std::end(before_newer), got_newer);
        candidate.sweep(got_older, got_newer, steps);
        if (!std::equal(std::begin(got_older), std::end(got_older), older) ||
            !std::equal(std::begin(got_newer), std::end(got_newer), newer))
            __builtin_trap();
    }
    return 0;
}
