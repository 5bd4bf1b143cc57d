// The product of two limb numbers by rows, each product carried at once:
// the plain multiplication that the tests and the fuzzer hold lurno's
// squares to, written apart from lurno's own arithmetic.
#pragma once

#include "limb.h"

#include <cstdint>
#include <vector>

// Not the code under test: a fuzzer gains nothing from tracing its
// branches, and they would take most of its time.
#if defined(__clang__)
#define LURNO_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define LURNO_UNTRACED
#endif

LURNO_UNTRACED inline std::vector<lurno::limb>
reference_product(const std::vector<lurno::limb>& x, const std::vector<lurno::limb>& y) {
    using lurno::limb;
    using lurno::limb_base;
    std::vector<limb> r(x.size() + y.size(), 0);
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
    return r;
}
