// lurno: reads the count n from lurno.dat and writes term n of
// t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) to lurno.sol.
#include "arithmetic.h"
#include "message.h"
#include "options.h"
#include "os.h"
#include "run.h"

#include <cerrno>
#include <cstdio>

namespace {

#ifdef _WIN32
// These two macros are spliced into usage below by literal concatenation, so the help names the
// documentation and help spellings of the platform it was built for.
#define LURNO_DOCUMENTATION "README.txt, beside lurno.exe"
#define LURNO_HELP_OPTION "  /?, --help     display this help and exit (also -? and /help)"
#else
#define LURNO_DOCUMENTATION "man lurno"
#define LURNO_HELP_OPTION "      --help     display this help and exit"
#endif
// usage is assembled at compile time from raw strings and the two macros; it is printed only when
// help is asked for.
constexpr const char* usage = R"(Usage: lurno [OPTION]
Computes term n of t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) exactly, in
decimal: reads the count n, a whole number from 1 to 47845, from lurno.dat
in the current directory, and writes t(n), up to 9,999 digits, and a line
end to lurno.sol there. A good run prints nothing.

lurno.dat is text whose first integer is the count: a UTF-8 byte order mark
at its start and white space before the count are skipped, a sign may come
first, and whatever follows the digits is ignored. UTF-16 text is refused,
but for a one-digit count in UTF-16LE without a byte order mark.

)" LURNO_HELP_OPTION R"(
      --version  output version information and exit
Either may be abbreviated (--he), takes no argument and touches no file.
The first option decides: --help -x prints this help, -x --help is a usage
error. Arguments that do not begin with '-', and a lone '-', are ignored;
"--" ends the options.

Exit status:
  0  lurno.sol holds the term, or --help or --version printed what was asked;
  1  the run failed, or --help or --version could not be written: one line
     on standard error says why; a failed run leaves lurno.sol empty (or
     untouched, when it could not be opened or is lurno.dat itself);
  2  a usage error: nothing is touched.
A signal, or on Windows Ctrl-C or closing the console, ends lurno as it
ends any program, never with status 0.

Full documentation: )" LURNO_DOCUMENTATION R"(.
Report bugs on the lurno project's issue tracker, with what lurno --version says.
)";

// LURNO_VERSION is concatenated at compile time; the CPU line is added at run time by main.
constexpr const char* version_text = "lurno " LURNO_VERSION R"(
Copyright (C) 2026 the lurno authors.
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";

// Writes to standard output; a failed write is reported. Returns the exit status.
int write_out(const char* text, const char* more = "") {
    // Short-circuits, so more is never written once text fails. fflush makes a buffered write fail
    // here, while the exit status can still say so.
    if (std::fputs(text, stdout) >= 0 && std::fputs(more, stdout) >= 0 && std::fflush(stdout) == 0)
        return 0;
    // The report goes straight to standard error through message, not through the stdout stream
    // that just failed.
    lurno::message line;
    line << "lurno: write error: " << lurno::os::error_text(errno) << lurno::os::line_end;
    line.flush();
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // A pure reading of argv; the conventions are fixed at compile time.
    const lurno::request arguments = lurno::read_arguments(argc, argv, lurno::native_conventions);
    switch (arguments.what) {
    case lurno::asked::help:
        return write_out(usage);
    case lurno::asked::version: {
        // "Arithmetic on this CPU: " takes 24 bytes, so a name of up to 38 characters fits with
        // "\n" and the terminator; snprintf cuts a longer one.
        char arithmetic[64];
        std::snprintf(arithmetic, sizeof arithmetic, "Arithmetic on this CPU: %s\n",
                      lurno::kernel_for(lurno::max_count).name);
        return write_out(version_text, arithmetic);
    }
    case lurno::asked::usage_error: {
        lurno::message line;
        // The option may be as long as an argument; message flushes each time its 256 bytes fill,
        // so a long one goes out in pieces.
        lurno::write_usage_error(arguments.error, [&line](char c) { line << c; });
        line.flush();
        // Returned before run is reached, so no file is opened.
        return 2;
    }
    case lurno::asked::run:
        break;
    }
    return lurno::run(lurno::lurnos_way);
}
