// This file alone is compiled once for each build variant (lurno, the
// portable-only build, lurno_plain): the choice is made here.
#include "implementations.h"

#include <algorithm>

namespace lurno {

namespace {

bool always() {
    return true;
}

} // namespace

const std::array<implementation, 3> implementations = {{
    {"avx512", avx512_supported, sweep_avx512, write_term_avx512},
    {"avx2", avx2_supported, sweep_avx2, write_term_avx2},
    {"portable", always, sweep_portable, write_term_portable},
}};

const implementation plain_implementation = {"plain", always, nullptr, nullptr};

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
