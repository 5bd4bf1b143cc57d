// The kernels this CPU runs squaring numbers built from the fuzz bytes:
// which kernel and where the square goes (in place or apart from its operand), a Karatsuba
// threshold, then limbs as long as the bytes last, up to the largest square. Two bytes make a
// limb's low bits; a byte from 240 up stands for a run of limbs of all nines, which make the
// largest columns. The square must match the plain multiplication of the
// tests, limb by limb. Short inputs make short numbers, so that the fuzzer
// tries many of them a second, and longer ones reach every length. Whole
// terms are the tests' to check.
#include "square.h"

#include "reference_product.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Source source{data, size};
    static const std::vector<const lurno::kernel*> supported = [] {
        std::vector<const lurno::kernel*> here;
        for (const lurno::kernel& k : lurno::every_kernel)
            if (k.runs_here())
                here.push_back(&k);
        return here;
    }();
    const std::uint32_t choice = source.byte();
    const lurno::kernel& kernel = *supported[choice % supported.size()];
    const bool in_place = (choice / supported.size()) % 2 == 0;
    const std::int32_t threshold = lurno::min_karatsuba_threshold + source.byte() % 61;
    std::vector<limb> a;
    const auto room = static_cast<std::size_t>(lurno::largest_square);
    while (source.at < size && a.size() < room) {
        const std::uint32_t b = source.byte();
        if (b >= 240)
            a.insert(a.end(), std::min<std::size_t>(b - 239, room - a.size()), limb_base - 1);
        else
            a.push_back((b << 8 | source.byte()) * 15259 % limb_base);
    }
    if (a.empty())
        return 0;
    const auto n = static_cast<std::int32_t>(a.size());

    std::vector<limb> r(2 * a.size()),
        scratch(static_cast<std::size_t>(lurno::square_scratch(n, threshold)));
    const lurno::squaring how{kernel.square, threshold};
    if (in_place) {
        std::copy(a.begin(), a.end(), r.begin());
        lurno::square(r.data(), n, r.data(), scratch.data(), how);
    } else {
        lurno::square(a.data(), n, r.data(), scratch.data(), how);
    }
    if (r != reference_product(a, a))
        std::abort();
    return 0;
}
