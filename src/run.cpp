#include "run.h"

#include "implementations.h"
#include "message.h"
#include "os.h"
#include "register.h"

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
// where it can and says why. Returns the run's exit status.
int write_answer(os::file& sol, const char* answer, std::size_t size) {
    // Some file systems report a failed write only on close. A second handle
    // keeps lurno.sol open, and locked, so that it is emptied then before
    // another run can write its term there.
    os::file keeper;
    int error = sol.duplicate(keeper);
    if (error == 0)
        error = sol.write_all(answer, size);
    if (error != 0) {
        (void)sol.empty();
        return fail({"cannot write lurno.sol: ", os::error_text(error)});
    }
    if ((error = sol.close()) != 0) {
        (void)keeper.empty();
        return fail({"cannot write lurno.sol: ", os::error_text(error)});
    }
    if ((error = keeper.close()) != 0)
        return fail({"cannot write lurno.sol: ", os::error_text(error)});
    return 0;
}

// Steps 4 to 7 of a run as they are written: the three registers, cleared in
// full and moved on one term at a time, then the term printed into text.
std::int32_t print_term_by_term(std::int32_t n, char* text) {
    alignas(64) static digit_register registers[3];
    os::prefault(registers, sizeof registers);
    digit_register& a = registers[0];
    digit_register& b = registers[1];
    digit_register& c = registers[2];
    compute(n, a, b, c);
    return print(n == 1 ? a : n == 2 ? b : c, text); // counts 1 and 2 add nothing
}

} // namespace

void compute(std::int32_t n, digit_register& a, digit_register& b, digit_register& c) {
    clear(a);
    clear(b);
    clear(c);
    load(a, 1);
    load(b, 2);
    for (std::int32_t i = 3; i <= n; ++i) {
        add(a, b, c);
        copy(b, a);
        copy(c, b);
    }
}

int run(const implementation& arithmetic) {
    os::file dat;
    const int dat_error = dat.open_for_reading("lurno.dat");
    // Emptying lurno.sol would destroy the input, as cp and cat refuse to;
    // asked whether or not lurno.dat can be read.
    if (os::same_file("lurno.dat", "lurno.sol"))
        return fail({"lurno.dat and lurno.sol are the same file"});
    // Emptied before anything is read, so that no earlier answer outlives a
    // failed run. Without a lurno.dat no lurno.sol is created, nor the file
    // that a dangling link lurno.sol names. When both fail, the message
    // names the first fault of the run: lurno.dat's.
    os::file sol;
    int sol_error = sol.open_locked_for_writing("lurno.sol", dat_error == 0);
    if (sol_error == 0)
        sol_error = sol.empty();
    else if (dat_error != 0 && sol_error == ENOENT)
        sol_error = 0; // no lurno.sol to empty
    if (dat_error != 0)
        return fail({"cannot open lurno.dat: ", os::error_text(dat_error)});
    if (sol_error != 0)
        return fail({"cannot write lurno.sol: ", os::error_text(sol_error)});

    // lurno.dat is read first where the answer's text will go, a page the
    // run takes anyway, and only a long one goes on in a buffer of its own,
    // large enough that reading it costs little more than cat does. Static,
    // as every buffer is: a run needs only a little stack, so that a small
    // stack limit cannot crash it.
    static unsigned char long_input[1 << 17];
    byte_source bytes(
        [&dat](unsigned char* buffer, std::size_t size, int& error) {
            return dat.read(reinterpret_cast<char*>(buffer), size, error);
        },
        reinterpret_cast<unsigned char*>(working_memory()), working_text_bytes, long_input,
        sizeof long_input);
    const count_reading reading = read_count(bytes);
    if (bytes.error() != 0) // whatever was read before it
        return fail({"cannot read lurno.dat: ", os::error_text(bytes.error())});
    if (reading.fault != count_fault::none)
        return refuse(reading);
    const std::int32_t n = reading.n;
    (void)dat.close();

    // The text goes where the arithmetic worked: a whole run touches fewer pages.
    char* const answer = working_memory();
    static_assert(register_capacity + sizeof os::line_end - 1 <= working_text_bytes, "room");
    auto size = static_cast<std::size_t>(arithmetic.squares.basecase != nullptr
                                             ? write_term(n, answer, arithmetic.squares)
                                             : print_term_by_term(n, answer));
    for (const char* end = os::line_end; *end != '\0'; ++end)
        answer[size++] = *end;

    // From here until a regular lurno.sol holds the whole term or has been
    // emptied again, signals wait: the one moment one would leave part of a
    // term. A stream cannot take back what its reader has read, and its
    // write may block for ever: there a signal ends lurno at once, as it
    // ends cat.
    const bool whole_or_nothing = sol.regular();
    if (whole_or_nothing)
        os::hold_termination();
    const int status = write_answer(sol, answer, size);
    if (whole_or_nothing)
        os::release_termination();
    return status;
}

} // namespace lurno
