// What lurno's arguments ask for, read as GNU tools read them, and on
// Windows as Windows console programs take them too. Reading them is a pure
// function of the arguments: it makes no call and prints nothing, and what
// it returns says all that main prints.
#pragma once

#include <cstddef>
#include <cstring>

namespace lurno {

// Whose conventions the arguments follow. On Windows, /? asks a console
// program for its help; PowerShell's commands and many of Windows' own
// programs take -? the same way, so it is the help there too rather than an
// invalid option, and /help, in any case as Windows switches go, is the next
// thing a user tries. Under POSIX's none of them is special: /? is an
// argument like any other that does not begin with '-', and -? an invalid
// option, as in GNU tools. Windows' conventions also end a message's lines
// with CR LF, as its console programs do.
enum class conventions { posix, windows };
#ifdef _WIN32
constexpr conventions native_conventions = conventions::windows;
#else
constexpr conventions native_conventions = conventions::posix;
#endif

// A usage error in GNU getopt_long's words: "lurno: ", before, the option
// quoted, after, a line end, then "Try 'lurno --help' for more
// information." and a line end. option points into the arguments (its
// first size bytes) or to a static name; it may be as long as the system
// lets an argument be, so the words are made as they are written (see
// write_usage_error) rather than held here.
struct usage_error {
    const char* before = "";
    const char* option = "";
    std::size_t size = 0;
    const char* after = "";
    const char* line_end = "\n";
};

enum class asked { run, help, version, usage_error };

struct request {
    asked what = asked::run;
    usage_error error; // when what is usage_error
};

// --help or --version, or an unambiguous beginning of either (--he),
// wherever they are; the first option decides, as GNU tools act on each
// option as they read it; "--" ends the options; an option given an
// argument (--help=x) is misused; any other argument that begins with '-'
// is unrecognized, and a short one is named by its first letter, as lurno
// has no short options; the rest, a lone '-' among them, are ignored.
// argv[1] to argv[argc - 1] are the arguments.
request read_arguments(int argc, const char* const* argv, conventions conventions);

// Gives the usage error's two lines to out, a byte at a time. The option is
// quoted as GNU tools quote a file name in a message, so that the message
// stays on one line: within single quotes, a quote itself as \', and each
// control character as $'\n', in C's escapes or three octal digits.
template <typename Out> void write_usage_error(const usage_error& error, Out&& out) {
    const auto text = [&out](const char* words) {
        while (*words != '\0')
            out(*words++);
    };
    text("lurno: ");
    text(error.before);
    bool quoted = false; // inside '...'
    const auto close = [&] {
        if (quoted)
            out('\'');
        quoted = false;
    };
    for (std::size_t i = 0; i < error.size; ++i) {
        const auto c = static_cast<unsigned char>(error.option[i]);
        if (c < 0x20 || c == 0x7f) {
            close();
            text("$'\\");
            if (const char* named = std::strchr("a\ab\bt\tn\nv\vf\fr\r", c); c != 0 && named)
                out(named[-1]);
            else {
                out(static_cast<char>('0' + (c >> 6)));
                out(static_cast<char>('0' + (c >> 3 & 7)));
                out(static_cast<char>('0' + (c & 7)));
            }
            out('\'');
        } else if (c == '\'') {
            close();
            text("\\'");
        } else {
            if (!quoted)
                out('\'');
            quoted = true;
            out(static_cast<char>(c));
        }
    }
    close();
    if (error.size == 0)
        text("''");
    text(error.after);
    text(error.line_end);
    text("Try 'lurno --help' for more information.");
    text(error.line_end);
}

} // namespace lurno
