// lurno: reads the count n from lurno.dat and writes term n of
// t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) to lurno.sol.
#include "implementations.h"
#include "os.h"
#include "run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

constexpr const char* usage = R"(Usage: lurno [OPTION]
Computes term n of t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) exactly, in
decimal. lurno reads the count n, a whole number from 1 to 47845, from
lurno.dat in the current directory, and writes t(n) and a line end to
lurno.sol there. A good run prints nothing. Terms have up to 9,999 digits.

lurno.dat is text whose first integer is the count: white space before it
is skipped, and so is a UTF-8 byte order mark; a sign may come first, and
whatever follows the digits is ignored. UTF-16 text is refused.

      --help     display this help and exit
      --version  output version information and exit

An option may be abbreviated (--he). Either touches no file. Arguments that
do not begin with '-' are ignored; "--" ends the options.

Exit status:
  0  lurno.sol holds the term (or --help or --version was given);
  1  the term could not be written: one line on standard error says why,
     and lurno.sol is left empty;
  2  an unrecognized option: nothing is touched.

Full documentation: man lurno.
Report bugs on the lurno project's issue tracker.
)";

constexpr const char* version_text = "lurno " LURNO_VERSION R"(
Copyright (C) 2026 the lurno authors.
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";

// What the arguments ask for, read as GNU tools read them: --help or
// --version, or an unambiguous beginning of either (--he), wherever they
// are; the first option decides; "--" ends the options; any other argument
// that begins with '-' is unrecognized; the rest are ignored.
enum class request { run, help, version, unrecognized };

request read_arguments(int argc, char** argv, const char*& unrecognized) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            break;
        if (argument[0] != '-')
            continue;
        const std::size_t length = std::strlen(argument);
        if (length > 2 && std::strncmp(argument, "--help", length) == 0)
            return request::help;
        if (length > 2 && std::strncmp(argument, "--version", length) == 0)
            return request::version;
        unrecognized = argument;
        return request::unrecognized;
    }
    return request::run;
}

// Writes to standard output; a failed write is reported. Returns the exit status.
int write_out(const char* text, const char* more = "") {
    if (std::fputs(text, stdout) >= 0 && std::fputs(more, stdout) >= 0 && std::fflush(stdout) == 0)
        return 0;
    std::fprintf(stderr, "lurno: write error: %s\n", lurno::os::error_text(errno));
    return 1;
}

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
    std::fflush(stderr); // _Exit flushes nothing
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const char* unrecognized = nullptr;
    switch (read_arguments(argc, argv, unrecognized)) {
    case request::help:
        return write_out(usage);
    case request::version: {
        char arithmetic[64];
        std::snprintf(arithmetic, sizeof arithmetic, "Arithmetic on this CPU: %s\n",
                      lurno::chosen_implementation().name);
        return write_out(version_text, arithmetic);
    }
    case request::unrecognized:
        std::fprintf(stderr, "lurno: unrecognized option '%s' (try 'lurno --help')\n",
                     unrecognized);
        return 2;
    case request::run:
        break;
    }
    std::set_terminate(on_terminate);
    lurno::os::prepare_process();
    return lurno::run(lurno::chosen_implementation());
}
