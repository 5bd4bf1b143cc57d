/*
 * compute_term writes a term either term by term or by doubling, with a named kernel or with the
 * one kernel_for picks by count; the fastest kernel this CPU runs is found once, on first use, and
 * kept.
 */
#include "arithmetic.h"

#include "check.h"
#include "term_by_term.h"

#include <cstring>

namespace lurno {

static const kernel& fastest_kernel() {
    static const kernel* const fastest = [] {
        const kernel* found = &every_kernel[0];
        // The last kernel in every_kernel that runs here wins, so the table's order decides; entry
        // 0 is the fallback.
        for (const kernel& k : every_kernel)
            if (k.runs_here())
                found = &k;
        return found;
    }();
    return *fastest;
}

const kernel& kernel_for(std::int32_t n) {
    // Below cpu_check_from, e.g. n = 30999, entry 0 is taken and the CPU is never asked.
    return n >= cpu_check_from ? fastest_kernel() : every_kernel[0];
}

bool arithmetic_named(const char* name, arithmetic& how) {
    if (std::strcmp(name, "plain") == 0) {
        how = {arithmetic::term_by_term, nullptr};
        return true;
    }
    for (const kernel& k : every_kernel) {
        if (std::strcmp(name, k.name) == 0) {
            how = {arithmetic::one_kernel, &k};
            return true;
        }
    }
    return false;
}

std::int32_t compute_term(std::int32_t n, const arithmetic& how, workspace& space) {
    switch (how.way) {
    case arithmetic::term_by_term:
        return write_term_by_term(n, space);
    case arithmetic::one_kernel:
        LURNO_ASSERT(how.squares != nullptr);
        return write_term(n, squaring_by(*how.squares), space);
    case arithmetic::for_count:
        break;
    }
    return write_term(n, squaring_by(kernel_for(n)), space);
}

} // namespace lurno
