// lurno with a named kernel instead of the one the count and the CPU would
// get, or term by term in the registers ("plain"), so that each can be
// tested and timed as a whole run: lurno_with portable.
#include "arithmetic.h"
#include "run.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "plain") == 0)
        return lurno::run({lurno::arithmetic::term_by_term, nullptr});
    for (const lurno::kernel& k : lurno::every_kernel) {
        if (argc != 2 || std::strcmp(argv[1], k.name) != 0)
            continue;
        if (!k.runs_here()) {
            std::fprintf(stderr, "lurno_with: this CPU does not support %s\n", k.name);
            return 2;
        }
        return lurno::run({lurno::arithmetic::one_kernel, &k});
    }
    std::fputs("usage: lurno_with NAME, NAME one of: plain", stderr);
    for (const lurno::kernel& k : lurno::every_kernel)
        std::fprintf(stderr, " %s", k.name);
    std::fputs("\n", stderr);
    return 2;
}
