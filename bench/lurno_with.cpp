// lurno with a named implementation of the arithmetic instead of the one the
// CPU would get, so that each can be timed as a whole run: lurno_with avx2.
#include "implementations.h"
#include "os.h"
#include "run.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    for (const lurno::implementation& candidate : lurno::implementations) {
        if (argc != 2 || std::strcmp(argv[1], candidate.name) != 0)
            continue;
        if (!candidate.supported()) {
            std::cerr << "lurno_with: this CPU does not support " << candidate.name << '\n';
            return 2;
        }
        lurno::os::prepare_process();
        return lurno::run(candidate);
    }
    std::cerr << "usage: lurno_with NAME, NAME one of:";
    for (const lurno::implementation& candidate : lurno::implementations)
        std::cerr << ' ' << candidate.name;
    std::cerr << '\n';
    return 2;
}
