// The arithmetic behind the run, one implementation per instruction set,
// and the registers' own term-by-term loop.
#pragma once

#include "doubling.h"

#include <cstddef>
#include <cstdint>

namespace lurno {

// Writes t(n) into space.answer.text and returns its length: write_term or
// write_term_by_term.
using term_writer = std::int32_t (*)(std::int32_t n, const squaring& how, workspace& space);

// The supported() of an implementation that runs on every CPU.
inline bool on_every_cpu() {
    return true;
}

struct implementation {
    const char* name;
    bool (*supported)(); // by this CPU
    term_writer write;
    squaring squares; // for write_term; unused by the term-by-term loop
};

// The implementations that compute terms by doubling on this architecture,
// fastest first. The last, the portable one, runs on every CPU.
struct implementation_list {
    const implementation* first;
    std::size_t count;
    const implementation* begin() const {
        return first;
    }
    const implementation* end() const {
        return first + count;
    }
};
extern const implementation_list implementations;

// The register's add, one term at a time: the reference the others are measured against.
extern const implementation plain_implementation;

// The one this build runs: the first this CPU supports, unless the build asks
// for the portable or the plain one (LURNO_PORTABLE, LURNO_PLAIN).
const implementation& chosen_implementation();

} // namespace lurno
