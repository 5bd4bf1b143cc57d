/*
 * Turns the arguments into a request by reading them left to right and returning at the first one
 * that is an option, recognized or not, so that one decides. "--" stops the scan early and ends in
 * a run. The Windows help forms are tried before the '-' test, so under Windows conventions "/?"
 * is help rather than an ignored argument. A usage error points into argv or at a static option
 * name, and carries the line end its conventions call for.
 */
#include "options.h"

#include <cctype>
#include <cstring>

namespace lurno {

namespace {

// "/?" and "-?" must match exactly; "/help" matches in any case. "/HeLp" passes; "/he" fails when
// its '\0' meets 'l', and "/helpx" fails the final end test.
bool asks_for_help_as_on_windows(const char* argument) {
    if (std::strcmp(argument, "/?") == 0 || std::strcmp(argument, "-?") == 0)
        return true;
    for (const char* help = "/help"; *help != '\0'; ++help, ++argument)
        if (std::tolower(static_cast<unsigned char>(*argument)) != *help)
            return false;
    return *argument == '\0';
}

struct long_option {
    const char* name;
    asked asks;
};
// Since the bare "--" never gets here and a match needs at least three characters, any prefix
// starts "--h" or "--v" and fits at most one entry.
constexpr long_option long_options[] = {{"--help", asked::help}, {"--version", asked::version}};

request misused(conventions conventions, const char* before, const char* option, std::size_t size,
                const char* after) {
    request misuse;
    misuse.what = asked::usage_error;
    misuse.error = {before, option, size, after,
                    conventions == conventions::windows ? "\r\n" : "\n"};
    return misuse;
}

} // namespace

request read_arguments(int argc, const char* const* argv, conventions conventions) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            break;
        if (conventions == conventions::windows && asks_for_help_as_on_windows(argument))
            return {asked::help, {}};
        // Skips arguments without a leading '-' and a lone "-"; an empty argument fails the first
        // test, so argument[1] is never read.
        if (argument[0] != '-' || argument[1] == '\0')
            continue;
        const char* const equals = std::strchr(argument, '=');
        // Only the part before '=' is matched: in "--he=x" the length is 4, so it matches
        // "--help", and the '=' then makes it misused, naming "--help" in full.
        const std::size_t length =
            equals != nullptr ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
        for (const long_option& option : long_options) {
            // A length of 2 or less is never a long option; "--helpx" (7 bytes) is longer than
            // "--help" and fails.
            if (length <= 2 || length > std::strlen(option.name) ||
                std::strncmp(argument, option.name, length) != 0)
                continue;
            if (equals == nullptr)
                return {option.asks, {}};
            return misused(conventions, "option ", option.name, std::strlen(option.name),
                           " doesn't allow an argument");
        }
        // "-xyz" gives "invalid option -- 'x'".
        if (argument[1] != '-') // a short option: lurno has none, so its first letter is named
            return misused(conventions, "invalid option -- ", argument + 1, 1, "");
        // Quotes the whole argument, with any "=value" part included.
        return misused(conventions, "unrecognized option ", argument, std::strlen(argument), "");
    }
    return {asked::run, {}};
}

} // namespace lurno
