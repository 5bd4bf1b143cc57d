// lurno with a named implementation of the arithmetic instead of the one the
// CPU would get, so that each can be timed as a whole run: lurno_with avx2.
#include "implementations.h"
#include "run.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (const lurno::implementation& candidate : lurno::implementations) {
        if (argc != 2 || std::strcmp(argv[1], candidate.name) != 0)
            continue;
        if (!candidate.supported()) {
            std::fprintf(stderr, "lurno_with: this CPU does not support %s\n", candidate.name);
            return 2;
        }
        return lurno::run(candidate);
    }
    std::fputs("usage: lurno_with NAME, NAME one of:", stderr);
    for (const lurno::implementation& candidate : lurno::implementations)
        std::fprintf(stderr, " %s", candidate.name);
    std::fputs("\n", stderr);
    return 2;
}
