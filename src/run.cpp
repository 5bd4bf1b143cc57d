#include "run.h"

#include "arithmetic.h"
#include "count.h"
#include "message.h"
#include "os.h"

#include <cerrno>
#include <initializer_list>

namespace lurno {

namespace {

// One "lurno: " line on standard error, written in one piece. Returns 1,
// the exit status of a failed run.
int fail(std::initializer_list<const char*> parts) {
    message line;
    line << "lurno: ";
    for (const char* part : parts)
        line << part;
    line << os::line_end;
    line.flush();
    return 1;
}

int refuse(const count_reading& reading) {
    static_assert(max_count == 47845, "the messages name the largest count");
    constexpr const char* range = "; it must be from 1 to 47845";
    switch (reading.fault) {
    case count_fault::not_a_number:
        return fail({"lurno.dat does not begin with a whole number"});
    case count_fault::utf16:
        return fail({"lurno.dat is UTF-16 text; save it as plain text (ASCII or UTF-8)"});
    case count_fault::too_large:
        return fail({"the count in lurno.dat is too large to read", range});
    default:
        return fail({"the count ", reading.number, " in lurno.dat is out of range", range});
    }
}

// Writes the answer and closes lurno.sol. A failed run empties it again
// where it can and says why. Returns the run's exit status. keeper, when
// open, is a second handle on lurno.sol.
int write_answer(os::file& sol, os::file& keeper, const char* answer, std::size_t size) {
    int error = sol.regular() ? os::room_for(size) : 0;
    if (error == 0)
        error = sol.write_all(answer, size);
    if (error != 0) {
        (void)sol.empty();
        return fail({"cannot write lurno.sol: ", os::error_text(error)});
    }
    if ((error = sol.close()) != 0) {
        // The keeper still holds the lock, so that lurno.sol is empty before
        // another run can write its term there; without one, as soon as it can be.
        (void)(keeper.is_open() ? keeper.empty() : sol.empty());
        return fail({"cannot write lurno.sol: ", os::error_text(error)});
    }
    if ((error = keeper.close()) != 0)
        return fail({"cannot write lurno.sol: ", os::error_text(error)});
    return 0;
}

} // namespace

int run(const arithmetic& how) {
    // Read into, computed in and written from, one use after another (see
    // workspace). Static, as every buffer is: a run needs only a little
    // stack, so that a small stack limit cannot crash it.
    alignas(64) static workspace space;
    const bool confined = os::prepare_process(space.input, sizeof space.input);

    os::file dat;
    const int dat_error = dat.open_for_reading("lurno.dat");
    // Emptying lurno.sol would destroy the input, as cp and cat refuse to;
    // asked whether or not lurno.dat can be read.
    if (os::same_file("lurno.dat", "lurno.sol"))
        return fail({"lurno.dat and lurno.sol are the same file"});
    // Emptied before anything is read, so that no earlier answer outlives a
    // failed run: once lurno.sol is locked, so that runs take turns, or as
    // it opens in a confined run, which takes no lock. Without a lurno.dat
    // no lurno.sol is created, nor the file that a dangling link lurno.sol
    // names. When both fail, the message names the first fault of the run:
    // lurno.dat's.
    os::file sol;
    int sol_error = sol.open_for_writing("lurno.sol", dat_error == 0, confined);
    if (sol_error == 0 && !confined) {
        sol.lock();
        sol_error = sol.empty();
    } else if (dat_error != 0 && sol_error == ENOENT) {
        sol_error = 0; // no lurno.sol to empty
    }
    if (dat_error != 0)
        return fail({"cannot open lurno.dat: ", os::error_text(dat_error)});
    if (sol_error != 0)
        return fail({"cannot write lurno.sol: ", os::error_text(sol_error)});
    // Into a stream whose reader has gone, the write then fails and is
    // reported. A confined run leaves SIGPIPE as it is, to end it as it ends cat.
    if (!confined && !sol.regular())
        os::report_broken_pipes();

    // lurno.dat is read first into the workspace, a page the run takes
    // anyway, and only a long one goes on in a buffer of its own, large
    // enough that reading it costs little more than cat does.
    static unsigned char long_input[1 << 17];
    byte_source bytes(
        [&dat](unsigned char* buffer, std::size_t size, int& error) {
            return dat.read(reinterpret_cast<char*>(buffer), size, error);
        },
        reinterpret_cast<unsigned char*>(space.input), sizeof space.input, long_input,
        sizeof long_input);
    const count_reading reading = read_count(bytes);
    if (bytes.error() != 0) // whatever was read before it
        return fail({"cannot read lurno.dat: ", os::error_text(bytes.error())});
    if (reading.fault != count_fault::none)
        return refuse(reading);
    const std::int32_t n = reading.n;
    (void)dat.close();

    // The text goes where the arithmetic worked: a whole run touches fewer pages.
    auto size = static_cast<std::size_t>(compute_term(n, how, space));
    char* const answer = space.answer.text;
    static_assert(register_capacity + sizeof os::line_end - 1 <= sizeof space.answer.text, "room");
    for (const char* end = os::line_end; *end != '\0'; ++end)
        answer[size++] = *end;

    // Some file systems report a failed write only on close. A second handle
    // keeps lurno.sol open, and locked, so that it is emptied then before
    // another run can write its term there. A confined run has no lock to
    // keep, and a judge may refuse the call; so may a system, and the run
    // goes on without.
    os::file keeper;
    if (!confined)
        (void)sol.duplicate(keeper);
    // From here until a regular lurno.sol holds the whole term or has been
    // emptied again, signals wait: the one moment one would leave part of a
    // term. A stream cannot take back what its reader has read, and its
    // write may block for ever: there a signal ends lurno at once, as it
    // ends cat. A confined run holds nothing: a judge may refuse the call.
    const bool held = !confined && sol.regular() && os::hold_termination();
    const int status = write_answer(sol, keeper, answer, size);
    if (held)
        os::release_termination();
    return status;
}

} // namespace lurno
