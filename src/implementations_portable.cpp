// The implementations on every other architecture: the portable basecase,
// in the shape basecases.h chooses for the target.
#include "basecases.h"
#include "implementations.h"

namespace lurno {

namespace {

const implementation table[] = {
    {"portable", on_every_cpu, write_term, portable_squaring},
};

} // namespace

const implementation_list implementations = {table, sizeof table / sizeof table[0]};

} // namespace lurno
