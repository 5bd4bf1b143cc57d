// lurno: reads the count n from lurno.dat and writes term n of
// t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) to lurno.sol.
#include "implementations.h"
#include "run.h"

#include <cstring>
#include <iostream>

namespace {

constexpr const char* usage = R"(Usage: lurno
Computes term n of t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) exactly, in
decimal. lurno reads the count n, a whole number from 1 to 47845, from
lurno.dat in the current directory, and writes t(n) and a line end to
lurno.sol there. A good run prints nothing. Terms have up to 9,999 digits.

Exit status: 0 when lurno.sol holds the term; 1 when the term could not be
written: one line on standard error says why, and lurno.sol is left empty.

  --help     print this text and exit
  --version  print the version and exit

Given alone, these touch no file; any other arguments are ignored.
Full documentation: man lurno.
)";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << usage;
        return std::cout.flush() ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "lurno " LURNO_VERSION "\n";
        return std::cout.flush() ? 0 : 1;
    }
    lurno::prepare_process();
    return lurno::run(lurno::chosen_implementation());
}
