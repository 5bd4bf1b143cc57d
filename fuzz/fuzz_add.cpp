// Each block adder this CPU runs against the plain one, on registers built
// from the fuzz bytes: two lengths, an incoming carry, then digits. Bytes from
// 200 up stand for runs of 9s, and digits past the bytes are 9s, so carries
// ripple far. The whole register written must match, above the sum too.
#include "add_digits.h"
#include "register.h"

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

void fill(lurno::digit_register& r, Source& source, std::int32_t length) {
    std::fill(std::begin(r), std::end(r), 0);
    r[0] = length;
    for (std::int32_t j = 1; j <= length; ++j)
        r[j] = source.digit();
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
    static lurno::digit_register x, y, expected, got;
    fill(x, source, x_length);
    fill(y, source, y_length);
    const std::int32_t count = std::max(x_length, y_length);

    std::fill(std::begin(expected), std::end(expected), sentinel);
    const std::int32_t carry = lurno::add_digits_plain(x + 1, y + 1, expected + 1, count, carry_in);
    const struct {
        bool supported;
        lurno::digit_adder add;
    } paths[] = {{lurno::avx2_supported(), lurno::add_digits_avx2},
                 {lurno::avx512_supported(), lurno::add_digits_avx512}};
    for (const auto& path : paths) {
        if (!path.supported)
            continue;
        std::fill(std::begin(got), std::end(got), sentinel);
        if (path.add(x + 1, y + 1, got + 1, count, carry_in) != carry ||
            !std::equal(std::begin(got), std::end(got), expected))
            __builtin_trap();
    }
    return 0;
}
