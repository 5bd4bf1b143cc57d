// lurno: reads the count n from lurno.dat and writes term n of
// t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) to lurno.sol.
#include "arithmetic.h"
#include "message.h"
#include "os.h"
#include "run.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

#ifdef _WIN32
#define LURNO_DOCUMENTATION "README.txt, beside lurno.exe"
#define LURNO_HELP_OPTION "  /?, --help     display this help and exit (also -? and /help)"
#else
#define LURNO_DOCUMENTATION "man lurno"
#define LURNO_HELP_OPTION "      --help     display this help and exit"
#endif
constexpr const char* usage = R"(Usage: lurno [OPTION]
Computes term n of t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) exactly, in
decimal. lurno reads the count n, a whole number from 1 to 47845, from
lurno.dat in the current directory, and writes t(n) and a line end to
lurno.sol there. A good run prints nothing. Terms have up to 9,999 digits.

lurno.dat is text whose first integer is the count: white space before it
is skipped, and so is a UTF-8 byte order mark; a sign may come first, and
whatever follows the digits is ignored. UTF-16 text is refused.

)" LURNO_HELP_OPTION R"(
      --version  output version information and exit

An option may be abbreviated (--he) and takes no argument. Either touches
no file. Options are read in order and the first one decides: --help -x
prints this help, -x --help is a usage error. Arguments that do not begin
with '-', and a lone '-', are ignored; "--" ends the options.

Exit status:
  0  lurno.sol holds the term, or --help or --version printed what was asked;
  1  the run failed, or --help or --version could not be written: one line
     on standard error says why; a failed run leaves lurno.sol empty (or
     untouched, when it could not be opened or is lurno.dat itself);
  2  a usage error (an unrecognized option, or an option given an
     argument): nothing is touched.
A signal, or on Windows Ctrl-C or closing the console, ends lurno as it
ends any program, never with status 0.

Full documentation: )" LURNO_DOCUMENTATION R"(.
Report bugs on the lurno project's issue tracker, with what lurno --version says.
)";

constexpr const char* version_text = "lurno " LURNO_VERSION R"(
Copyright (C) 2026 the lurno authors.
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";

// What the arguments ask for, read as GNU tools read them: --help or
// --version, or an unambiguous beginning of either (--he), wherever they
// are; the first option decides, as GNU tools act on each option as they
// read it; "--" ends the options; an option given an argument (--help=x) is
// misused; any other argument that begins with '-' is unrecognized; the
// rest, a lone '-' among them, are ignored.
enum class request { run, help, version, unrecognized, given_an_argument };

// On Windows, /? asks a console program for its help. PowerShell's commands
// and many of Windows' own programs take -? the same way, so it is the help
// here too rather than an invalid option; /help, in any case as Windows
// switches go, is the next thing a user tries. On POSIX none of them is
// special: /? is an argument like any other that does not begin with '-',
// and -? an invalid option, as in GNU tools.
bool asks_for_help_as_on_windows([[maybe_unused]] const char* argument) {
#ifdef _WIN32
    if (std::strcmp(argument, "/?") == 0 || std::strcmp(argument, "-?") == 0)
        return true;
    for (const char* help = "/help"; *help != '\0'; ++help, ++argument)
        if (std::tolower(static_cast<unsigned char>(*argument)) != *help)
            return false;
    return *argument == '\0';
#else
    return false;
#endif
}

struct long_option {
    const char* name;
    request asks;
};
constexpr long_option long_options[] = {{"--help", request::help}, {"--version", request::version}};

// named is the argument, or for one given an argument the option's full name.
request read_arguments(int argc, char** argv, const char*& named) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            break;
        if (asks_for_help_as_on_windows(argument))
            return request::help;
        if (argument[0] != '-' || argument[1] == '\0')
            continue;
        named = argument;
        const char* const equals = std::strchr(argument, '=');
        const std::size_t length =
            equals != nullptr ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
        for (const long_option& option : long_options) {
            if (length <= 2 || length > std::strlen(option.name) ||
                std::strncmp(argument, option.name, length) != 0)
                continue;
            if (equals == nullptr)
                return option.asks;
            named = option.name;
            return request::given_an_argument;
        }
        return request::unrecognized;
    }
    return request::run;
}

// Quotes text as GNU tools quote a file name in a message, so that the
// message stays on one line: within single quotes, a quote itself as \',
// and each control character as $'\n', in C's escapes or three octal digits.
void quote(lurno::message& line, const char* text) {
    bool quoted = false; // inside '...'
    const auto close = [&] {
        if (quoted)
            line << '\'';
        quoted = false;
    };
    for (const char* at = text; *at != '\0'; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c == 0x7f) {
            close();
            line << "$'\\";
            if (const char* named = std::strchr("a\ab\bt\tn\nv\vf\fr\r", c); c != 0 && named)
                line << named[-1];
            else
                line << static_cast<char>('0' + (c >> 6)) << static_cast<char>('0' + (c >> 3 & 7))
                     << static_cast<char>('0' + (c & 7));
            line << '\'';
        } else if (c == '\'') {
            close();
            line << "\\'";
        } else {
            if (!quoted)
                line << '\'';
            quoted = true;
            line << static_cast<char>(c);
        }
    }
    close();
    if (*text == '\0')
        line << "''";
}

// A usage error, in GNU getopt_long's words and with its second line; exit status 2.
int misuse(const char* before, const char* option, const char* after) {
    lurno::message line;
    line << "lurno: " << before;
    quote(line, option);
    line << after << lurno::os::line_end << "Try 'lurno --help' for more information."
         << lurno::os::line_end;
    line.flush();
    return 2;
}

// Writes to standard output; a failed write is reported. Returns the exit status.
int write_out(const char* text, const char* more = "") {
    if (std::fputs(text, stdout) >= 0 && std::fputs(more, stdout) >= 0 && std::fflush(stdout) == 0)
        return 0;
    lurno::message line;
    line << "lurno: write error: " << lurno::os::error_text(errno) << lurno::os::line_end;
    line.flush();
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* named = nullptr;
    switch (read_arguments(argc, argv, named)) {
    case request::help:
        return write_out(usage);
    case request::version: {
        char arithmetic[64];
        std::snprintf(arithmetic, sizeof arithmetic, "Arithmetic on this CPU: %s\n",
                      lurno::arithmetic_name(lurno::build_arithmetic()));
        return write_out(version_text, arithmetic);
    }
    case request::unrecognized:
        if (named[1] != '-') { // a short option: lurno has none, so its first letter is named
            const char letter[] = {named[1], '\0'};
            return misuse("invalid option -- ", letter, "");
        }
        return misuse("unrecognized option ", named, "");
    case request::given_an_argument:
        return misuse("option ", named, " doesn't allow an argument");
    case request::run:
        break;
    }
    return lurno::run(lurno::build_arithmetic());
}
