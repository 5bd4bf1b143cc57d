// Each sweep this CPU runs against term-by-term steps, on registers built
// from the fuzz bytes: two lengths, a count of steps up to 128, then digits. Bytes
// from 200 up stand for runs of 9s, and digits past the bytes are 9s, so
// carries ripple far. Whole registers must match, above the lengths too.
#include "implementations.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>

namespace {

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
// digit by digit; false when a term would leave the registers.
bool plain_steps(lurno::digit_register& older, lurno::digit_register& newer, std::int32_t steps) {
    static lurno::digit_register sum;
    for (std::int32_t i = 0; i < steps; ++i) {
        std::int32_t length = newer[0];
        std::int32_t carry = 0;
        for (std::int32_t j = 1; j <= length; ++j) {
            const std::int32_t digits = older[j] + newer[j] + carry;
            sum[j] = digits % lurno::digit_base;
            carry = digits / lurno::digit_base;
        }
        if (carry > 0) {
            if (length == lurno::register_capacity)
                return false;
            sum[++length] = carry;
        }
        sum[0] = length;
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
    const std::int32_t steps = 1 + source.byte() % 128; // up to three periods of carries
    static lurno::digit_register x, y;
    fill(x, source, x_length);
    fill(y, source, y_length);

    // The sweeps take the shorter register as the older term.
    static lurno::digit_register older, newer;
    const bool x_older = x_length <= y_length;
    std::copy(std::begin(x_older ? x : y), std::end(x_older ? x : y), older);
    std::copy(std::begin(x_older ? y : x), std::end(x_older ? y : x), newer);
    if (!plain_steps(older, newer, steps))
        return 0;
    for (const lurno::implementation& candidate : lurno::implementations) {
        if (!candidate.supported())
            continue;
        static lurno::digit_register got_older, got_newer;
        std::copy(std::begin(x_older ? x : y), std::end(x_older ? x : y), got_older);
        std::copy(std::begin(x_older ? y : x), std::end(x_older ? y : x), got_newer);
        candidate.sweep(got_older, got_newer, steps);
        if (!std::equal(std::begin(got_older), std::end(got_older), older) ||
            !std::equal(std::begin(got_newer), std::end(got_newer), newer))
            std::abort();
    }
    return 0;
}
