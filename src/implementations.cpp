// The choice of this build: this file alone is compiled once for each build
// variant (lurno, the portable-only build, lurno_plain).
#include "implementations.h"

#include "term_by_term.h"

namespace lurno {

const implementation plain_implementation = {
    "plain", on_every_cpu, write_term_by_term, {nullptr, 0}};

const implementation& chosen_implementation() {
#if defined(LURNO_PLAIN)
    return plain_implementation;
#elif defined(LURNO_PORTABLE)
    return *(implementations.end() - 1);
#else
    // The portable one, last, is supported everywhere, so the search always ends on one.
    for (const implementation& candidate : implementations)
        if (candidate.supported())
            return candidate;
    return *(implementations.end() - 1);
#endif
}

} // namespace lurno
