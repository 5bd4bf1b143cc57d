// This file alone is compiled once for each build variant (lurno, the
// portable-only build, lurno_plain): the choice is made here.
#include "implementations.h"

#include <algorithm>

namespace lurno {

namespace {

bool always() {
    return true;
}

// The lengths from which Karatsuba's square beats the basecase on each
// target, measured with bench/add_bench (see docs/speed.md).
constexpr std::int32_t avx512_karatsuba_threshold = largest_square + 1; // never
constexpr std::int32_t avx2_karatsuba_threshold = largest_square + 1;   // never
constexpr std::int32_t portable_karatsuba_threshold = 400;

} // namespace

const std::array<implementation, 3> implementations = {{
    {"avx512", avx512_supported, {basecase_avx512, avx512_karatsuba_threshold}},
    {"avx2", avx2_supported, {basecase_avx2, avx2_karatsuba_threshold}},
    {"portable", always, {basecase_portable, portable_karatsuba_threshold}},
}};

const implementation plain_implementation = {"plain", always, {nullptr, 0}};

const implementation& chosen_implementation() {
#if defined(LURNO_PLAIN)
    return plain_implementation;
#elif defined(LURNO_PORTABLE)
    return implementations.back();
#else
    // The portable one, last, is supported everywhere, so the search always ends on one.
    static const implementation& fastest =
        *std::find_if(implementations.begin(), implementations.end(),
                      [](const implementation& candidate) { return candidate.supported(); });
    return fastest;
#endif
}

} // namespace lurno
