// The arithmetic behind the run, one implementation per instruction set.
#pragma once

#include "doubling.h"

#include <array>

namespace lurno {

struct implementation {
    const char* name;
    bool (*supported)(); // by this CPU
    // No basecase: the run adds and copies one term at a time in registers.
    squaring squares;
};

// The implementations that compute terms by doubling, fastest first. The
// last runs on every CPU.
extern const std::array<implementation, 3> implementations;

// The register's add, one term at a time: the reference the others are tested against.
extern const implementation plain_implementation;

// The one this build runs: the first this CPU supports, unless the build asks
// for the portable or the plain one. Chosen once.
const implementation& chosen_implementation();

} // namespace lurno
