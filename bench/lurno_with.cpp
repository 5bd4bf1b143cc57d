// lurno with a named kernel instead of the one the count and the CPU would
// get, or term by term in the registers ("plain"), so that each can be
// tested and timed as a whole run: lurno_with portable.
#include "arithmetic.h"
#include "run.h"

#include <cstdio>

int main(int argc, char** argv) {
    lurno::arithmetic how{};
    if (argc != 2 || !lurno::arithmetic_named(argv[1], how)) {
        std::fputs("usage: lurno_with NAME, NAME one of: plain", stderr);
        for (const lurno::kernel& k : lurno::every_kernel)
            std::fprintf(stderr, " %s", k.name);
        std::fputs("\n", stderr);
        return 2;
    }
    if (how.way == lurno::arithmetic::one_kernel && !how.squares->runs_here()) {
        std::fprintf(stderr, "lurno_with: this CPU does not support %s\n", how.squares->name);
        return 2;
    }
    return lurno::run(how);
}
