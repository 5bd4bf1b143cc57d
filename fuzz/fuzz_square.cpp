// Each implementation this CPU runs, on numbers built from the fuzz bytes:
// a Karatsuba threshold, a length, then limbs. Two bytes make a limb's low
// bits; a byte from 240 up stands for a run of limbs of all nines. The
// square must match a plain multiplication, limb by limb, and the term of a
// count read from the same bytes must pass Cassini's identity with its
// neighbours, t(n-1) t(n+1) - t(n)^2 = (-1)^(n+1), checked in limbs.
#include "implementations.h"
#include "run.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace {

using lurno::limb;
using lurno::limb_base;

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint32_t byte() {
        return at < size ? data[at++] : 0;
    }
};

std::vector<limb> product(const std::vector<limb>& x, const std::vector<limb>& y) {
    std::vector<limb> r(x.size() + y.size() + 1, 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < y.size(); ++j) {
            const std::uint64_t value = std::uint64_t{x[i]} * y[j] + r[i + j] + carry;
            r[i + j] = static_cast<limb>(value % limb_base);
            carry = value / limb_base;
        }
        for (std::size_t k = i + y.size(); carry > 0; ++k) {
            const std::uint64_t value = r[k] + carry;
            r[k] = static_cast<limb>(value % limb_base);
            carry = value / limb_base;
        }
    }
    while (r.size() > 1 && r.back() == 0)
        r.pop_back();
    return r;
}

// The limbs of a decimal text, least significant first.
std::vector<limb> from_text(const char* text, std::int32_t size) {
    std::vector<limb> x;
    for (std::int32_t end = size; end > 0; end -= lurno::limb_digits) {
        limb value = 0;
        for (std::int32_t i = std::max(0, end - lurno::limb_digits); i < end; ++i)
            value = value * 10 + static_cast<limb>(text[i] - '0');
        x.push_back(value);
    }
    return x;
}

std::vector<limb> term(std::int32_t n, const lurno::squaring& how) {
    static char text[lurno::register_capacity];
    return from_text(text, lurno::write_term(n, text, how));
}

// x + 1 == y.
bool one_less(std::vector<limb> x, const std::vector<limb>& y) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (++x[i] < limb_base)
            break;
        x[i] = 0;
        if (i + 1 == x.size()) {
            x.push_back(1);
            break;
        }
    }
    while (x.size() > 1 && x.back() == 0)
        x.pop_back();
    return x == y;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Source source{data, size};
    const std::int32_t threshold = lurno::min_karatsuba_threshold + source.byte() % 61;
    const std::int32_t high = static_cast<std::int32_t>(source.byte());
    const std::int32_t n =
        1 + (high << 8 | static_cast<std::int32_t>(source.byte())) % lurno::largest_square;
    std::vector<limb> a;
    while (static_cast<std::int32_t>(a.size()) < n) {
        const std::uint32_t b = source.byte();
        if (b >= 240) {
            a.insert(a.end(),
                     std::min<std::size_t>(b - 239, static_cast<std::size_t>(n) - a.size()),
                     limb_base - 1);
            continue;
        }
        a.push_back((b << 8 | source.byte()) * 15259 % limb_base);
    }
    const std::vector<limb> expected = product(a, a);
    const auto count = static_cast<std::int32_t>(2 + (source.byte() << 8 | source.byte()) *
                                                         (lurno::max_count - 2) / 65535);

    std::vector<limb> r(2 * a.size()),
        scratch(static_cast<std::size_t>(lurno::square_scratch(n, threshold)) + 1);
    for (const lurno::implementation& candidate : lurno::implementations) {
        if (!candidate.supported())
            continue;
        std::copy(a.begin(), a.end(), r.begin());
        const lurno::squaring how{candidate.squares.basecase, threshold};
        lurno::square(r.data(), n, r.data(), scratch.data(), how);
        while (r.size() > 1 && r.back() == 0)
            r.pop_back();
        if (r != expected)
            std::abort();
        r.resize(2 * a.size());

        if (count < lurno::max_count) {
            const std::vector<limb> at = term(count, how);
            const std::vector<limb> outer = product(term(count - 1, how), term(count + 1, how));
            const std::vector<limb> inner = product(at, at);
            if (count % 2 == 0 ? !one_less(outer, inner) : !one_less(inner, outer))
                std::abort();
        }
    }
    return 0;
}
