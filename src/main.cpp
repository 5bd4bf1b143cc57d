// lurno: reads the count n from lurno.dat and writes term n of
// t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) to lurno.sol.
#include "implementations.h"
#include "os.h"
#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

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

// The last word of a process that cannot go on: when memory is so short that
// even an exception cannot be made, or in a fault of lurno's own. The run
// writes lurno.sol in one piece at its very end, so it is empty or untouched.
[[noreturn]] void on_terminate() {
    bool out_of_memory = true;
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
        } catch (...) {
            out_of_memory = false;
        }
    }
    std::fputs(out_of_memory ? "lurno: out of memory\n" : "lurno: internal error\n", stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("lurno " LURNO_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::set_terminate(on_terminate);
    lurno::os::prepare_process();
    return lurno::run(lurno::chosen_implementation());
}
