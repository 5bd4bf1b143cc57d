// The implementations on every other architecture: the portable basecase,
// which the compiler vectorizes where the target has vectors.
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
