// What the arguments ask, under POSIX's conventions and under Windows', on
// every build: each row holds both answers, and for a usage error the first
// line's words after "lurno: ", as GNU getopt_long words them.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lurno::asked;
using lurno::conventions;

// The result one convention should give for a row: the kind of request, and for a usage error the
// words that follow "lurno: " on the message's first line.
struct answer {
    asked what;
    const char* said; // a usage error's first line, after "lurno: "
};
// Run, help and version carry no words, because the test compares message text only for usage
// errors.
constexpr answer run{asked::run, nullptr};
constexpr answer help{asked::help, nullptr};
constexpr answer version{asked::version, nullptr};
// Builds the expected answer for a usage error. said is kept as a bare pointer, so it must outlive
// the table, as a string literal does.
constexpr answer error(const char* said) {
    return {asked::usage_error, said};
}

// One case: the arguments and the expected answer under each convention. The test adds the
// program's name in front of the arguments and the null pointer after them.
struct row {
    std::vector<const char*> arguments; // after the program's name
    answer posix;
    answer windows;
};

// Where the two columns differ, Windows reads "/?", "-?" or "/help" as help. The first argument
// that decides the request wins: "-x", "/?" is an error under both conventions, while "x", "/?",
// "-x" is help under Windows. After "--", nothing is read as an option. In a quoted option, a
// control byte is shown as $'\ooo' or as a letter escape such as $'\n', a quote is shown as '\'',
// and bytes from 0x80 up are passed through unchanged.
const row rows[] = {
    // No option.
    {{}, run, run},
    {{"10"}, run, run},
    {{"x", "y"}, run, run},
    {{"-"}, run, run},
    {{"x", "-", "y"}, run, run},
    {{"--"}, run, run},
    {{"--", "--help"}, run, run},
    {{"--", "-x"}, run, run},
    {{"-", "--", "-"}, run, run},
    {{"--", "/?"}, run, run},
    {{"--", "-?"}, run, run},
    {{"/??"}, run, run},
    {{"/?x"}, run, run},
    {{"/helpme"}, run, run},
    {{"/hel"}, run, run},
    {{"help"}, run, run},
    // --help and --version, or an unambiguous beginning of either, anywhere.
    {{"--help"}, help, help},
    {{"--hel"}, help, help},
    {{"--h"}, help, help},
    {{"x", "--he"}, help, help},
    {{"--h", "--bogus"}, help, help},
    {{"--help", "-x"}, help, help},
    {{"-", "--help"}, help, help},
    {{"--help", "--"}, help, help},
    {{"--version"}, version, version},
    {{"--v"}, version, version},
    {{"10", "--vers", "-x"}, version, version},
    {{"--version", "--help"}, version, version},
    // Windows' help: /?, -? and /help in any case, ahead of what follows.
    {{"/?"}, run, help},
    {{"-?"}, error("invalid option -- '?'"), help},
    {{"/help"}, run, help},
    {{"/HELP"}, run, help},
    {{"/hElP"}, run, help},
    {{"x", "/?", "-x"}, error("invalid option -- 'x'"), help},
    {{"/?", "--version"}, version, help},
    {{"--vers", "/?"}, version, version},
    {{"/?", "-?"}, error("invalid option -- '?'"), help},
    {{"-x", "/?"}, error("invalid option -- 'x'"), error("invalid option -- 'x'")},
    // Unrecognized options: a short one is named by its first letter.
    {{"-x"}, error("invalid option -- 'x'"), error("invalid option -- 'x'")},
    {{"-h"}, error("invalid option -- 'h'"), error("invalid option -- 'h'")},
    {{"-", "-xy"}, error("invalid option -- 'x'"), error("invalid option -- 'x'")},
    {{"10", "-10", "--version"}, error("invalid option -- '1'"), error("invalid option -- '1'")},
    {{"-x", "--help"}, error("invalid option -- 'x'"), error("invalid option -- 'x'")},
    {{"-?x"}, error("invalid option -- '?'"), error("invalid option -- '?'")},
    {{"-=x"}, error("invalid option -- '='"), error("invalid option -- '='")},
    {{"--bogus"}, error("unrecognized option '--bogus'"), error("unrecognized option '--bogus'")},
    {{"--hlep"}, error("unrecognized option '--hlep'"), error("unrecognized option '--hlep'")},
    {{"--bogus", "--help"},
     error("unrecognized option '--bogus'"),
     error("unrecognized option '--bogus'")},
    {{"--helpme"},
     error("unrecognized option '--helpme'"),
     error("unrecognized option '--helpme'")},
    {{"--versions"},
     error("unrecognized option '--versions'"),
     error("unrecognized option '--versions'")},
    {{"--HELP"}, error("unrecognized option '--HELP'"), error("unrecognized option '--HELP'")},
    {{"--=x"}, error("unrecognized option '--=x'"), error("unrecognized option '--=x'")},
    {{"--="}, error("unrecognized option '--='"), error("unrecognized option '--='")},
    {{"--?"}, error("unrecognized option '--?'"), error("unrecognized option '--?'")},
    {{"---"}, error("unrecognized option '---'"), error("unrecognized option '---'")},
    {{"--/?"}, error("unrecognized option '--/?'"), error("unrecognized option '--/?'")},
    // An option given an argument: named in full.
    {{"--help=x"},
     error("option '--help' doesn't allow an argument"),
     error("option '--help' doesn't allow an argument")},
    {{"--vers=1"},
     error("option '--version' doesn't allow an argument"),
     error("option '--version' doesn't allow an argument")},
    {{"--vers="},
     error("option '--version' doesn't allow an argument"),
     error("option '--version' doesn't allow an argument")},
    {{"--he="},
     error("option '--help' doesn't allow an argument"),
     error("option '--help' doesn't allow an argument")},
    {{"x", "--version=--help"},
     error("option '--version' doesn't allow an argument"),
     error("option '--version' doesn't allow an argument")},
    {{"--h=a=b", "--help"},
     error("option '--help' doesn't allow an argument"),
     error("option '--help' doesn't allow an argument")},
    // Quoted on one line, as GNU tools quote a file name.
    {{"--a\nb"},
     error("unrecognized option '--a'$'\\n''b'"),
     error("unrecognized option '--a'$'\\n''b'")},
    {{"--it's"},
     error("unrecognized option '--it'\\''s'"),
     error("unrecognized option '--it'\\''s'")},
    {{"--'"}, error("unrecognized option '--'\\'"), error("unrecognized option '--'\\'")},
    {{"--\033[31m"},
     error("unrecognized option '--'$'\\033''[31m'"),
     error("unrecognized option '--'$'\\033''[31m'")},
    {{"-\033[31m"}, error("invalid option -- $'\\033'"), error("invalid option -- $'\\033'")},
    {{"-'"}, error("invalid option -- \\'"), error("invalid option -- \\'")},
    {{"--\177"},
     error("unrecognized option '--'$'\\177'"),
     error("unrecognized option '--'$'\\177'")},
    {{"-\177x"}, error("invalid option -- $'\\177'"), error("invalid option -- $'\\177'")},
    {{"--x\001\a\b\t\v\f\r\037y"},
     error("unrecognized option '--x'$'\\001'$'\\a'$'\\b'$'\\t'$'\\v'$'\\f'$'\\r'$'\\037''y'"),
     error("unrecognized option '--x'$'\\001'$'\\a'$'\\b'$'\\t'$'\\v'$'\\f'$'\\r'$'\\037''y'")},
    {{"--\x80\xff~ "},
     error("unrecognized option '--\x80\xff~ '"),
     error("unrecognized option '--\x80\xff~ '")},
};

// Gathers each character that write_usage_error hands to the callback, so the whole message, both
// lines and their endings, can be compared as one string.
std::string words(const lurno::usage_error& error) {
    std::string text;
    lurno::write_usage_error(error, [&text](char c) { text += c; });
    return text;
}

// Brackets each argument, so an empty argument, or one with spaces, can be seen in a failure's
// trace. For example, {"x", "-"} gives " [x] [-]".
std::string shown(const std::vector<const char*>& arguments) {
    std::string text;
    for (const char* argument : arguments)
        text += std::string(" [") + argument + "]";
    return text;
}

// Each row is run under both conventions, whatever system the test is built on.
TEST(Options, AskWhatEachConventionReads) {
    for (const row& r : rows) {
        for (const conventions as : {conventions::posix, conventions::windows}) {
            const answer& expected = as == conventions::posix ? r.posix : r.windows;
            // The same message ends its lines in "\n" under POSIX and in "\r\n" under Windows.
            // Only the line endings differ.
            const char* const line_end = as == conventions::posix ? "\n" : "\r\n";
            // Builds argv as main would receive it: the program's name, the arguments, and a null
            // pointer at argv[argc]. argc leaves that null pointer out, hence size() - 1.
            std::vector<const char*> argv{"lurno"};
            argv.insert(argv.end(), r.arguments.begin(), r.arguments.end());
            argv.push_back(nullptr);
            const lurno::request request =
                lurno::read_arguments(static_cast<int>(argv.size() - 1), argv.data(), as);
            const char* convention = as == conventions::posix ? "POSIX" : "Windows";
            // Names the convention and the arguments, so a failing expectation shows which row and
            // which column it came from.
            SCOPED_TRACE(std::string(convention) + ":" + shown(r.arguments));
            EXPECT_EQ(request.what, expected.what);
            // The error field is checked only when a usage error is expected; other requests leave
            // it unchecked.
            if (expected.what == asked::usage_error) {
                EXPECT_EQ(words(request.error), std::string("lurno: ") + expected.said + line_end +
                                                    "Try 'lurno --help' for more information." +
                                                    line_end);
            }
        }
    }
}

// The option is quoted in full however long it is, the letter of a short one alone.
TEST(Options, QuoteLongOptionsInFull) {
    // 100,000 letters, followed by a byte that must be escaped. Nothing may cut the option short,
    // and the escape comes after the closing quote.
    const std::string long_option = "--" + std::string(100000, 'x') + "\177";
    const char* argv[] = {"lurno", long_option.c_str(), nullptr};
    // Parsed under POSIX, where this option is an error.
    const lurno::request request = lurno::read_arguments(2, argv, conventions::posix);
    // ASSERT, not EXPECT: the message would mean nothing if the request were not a usage error.
    ASSERT_EQ(request.what, asked::usage_error);
    // The first 100,002 characters are "--" and every letter, without the final byte. That byte
    // follows the closing quote as $'\177'.
    EXPECT_EQ(words(request.error), "lurno: unrecognized option '" + long_option.substr(0, 100002) +
                                        "'$'\\177'\nTry 'lurno --help' for more information.\n");
}

} // namespace
