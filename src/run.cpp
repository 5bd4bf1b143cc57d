#include "run.h"

#include "implementations.h"
#include "os.h"
#include "register.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace lurno {

namespace {

// One "lurno: " line on standard error, written in one piece from fixed
// storage: reporting a failure must not itself need memory. Returns 1, the
// exit status of a failed run.
int fail(const char* what, const char* detail = "") {
    char line[256];
    std::snprintf(line, sizeof line, "lurno: %s%s\n", what, detail);
    std::fputs(line, stderr);
    return 1;
}

int refuse(const count_reading& reading) {
    static_assert(max_count == 47845, "the messages name the largest count");
    constexpr const char* range = "; it must be from 1 to 47845";
    switch (reading.fault) {
    case count_fault::not_a_number:
        return fail("lurno.dat does not begin with a whole number");
    case count_fault::utf16:
        return fail("lurno.dat is UTF-16 text; save it as plain text (ASCII or UTF-8)");
    case count_fault::too_large:
        return fail("the count in lurno.dat is too large to read", range);
    default:
        char what[80];
        std::snprintf(what, sizeof what, "the count %s in lurno.dat is out of range",
                      reading.number);
        return fail(what, range);
    }
}

// The bytes of lurno.dat one at a time, through a fixed buffer, for
// read_count. A failed read ends them as the end of the file does, and is kept.
class input_bytes {
  public:
    explicit input_bytes(os::file& file) : file_(file) {}

    int operator()() {
        if (at_ == held_ && !ended_) {
            held_ = std::max<std::ptrdiff_t>(file_.read(bytes_, sizeof bytes_, error_), 0);
            at_ = 0;
            ended_ = held_ == 0;
        }
        return at_ < held_ ? static_cast<unsigned char>(bytes_[at_++]) : -1;
    }

    int error() const {
        return error_;
    }

  private:
    os::file& file_;
    char bytes_[4096];
    std::ptrdiff_t held_ = 0;
    std::ptrdiff_t at_ = 0;
    bool ended_ = false;
    int error_ = 0;
};

// Writes the answer and closes lurno.sol. A failed run empties it again
// where it can and says why. Returns the run's exit status.
int write_answer(os::file& sol, const char* answer, std::size_t size) {
    if (const int error = sol.write_all(answer, size)) {
        (void)sol.empty();
        return fail("cannot write lurno.sol: ", std::strerror(error));
    }
    if (const int error = sol.close()) {
        // Some file systems report a failed write only on close: emptied by name.
        os::file again;
        if (again.open_locked_for_writing("lurno.sol", false) == 0)
            (void)again.empty();
        return fail("cannot write lurno.sol: ", std::strerror(error));
    }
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
    // Static, as is every buffer of the sweeps: a run needs little stack, so
    // that a small stack limit cannot crash it.
    static char answer[register_capacity + sizeof os::line_end];

    os::file dat;
    const int dat_error = dat.open_for_reading("lurno.dat");
    // Emptying lurno.sol would destroy the input, as cp and cat refuse to;
    // asked whether or not lurno.dat can be read.
    if (os::same_file("lurno.dat", "lurno.sol"))
        return fail("lurno.dat and lurno.sol are the same file");
    // Emptied before anything is read, so that no earlier answer outlives a
    // failed run. Without a lurno.dat no lurno.sol is created, nor the file
    // that a dangling link lurno.sol names.
    os::file sol;
    if (const int error = sol.open_locked_for_writing("lurno.sol", dat_error == 0)) {
        if (dat_error == 0 || error != ENOENT)
            return fail("cannot write lurno.sol: ", std::strerror(error));
    } else if (const int emptying_error = sol.empty()) {
        return fail("cannot write lurno.sol: ", std::strerror(emptying_error));
    }
    if (dat_error != 0)
        return fail("cannot open lurno.dat: ", std::strerror(dat_error));

    input_bytes bytes(dat);
    const count_reading reading = read_count(std::ref(bytes));
    if (bytes.error() != 0) // whatever was read before it
        return fail("cannot read lurno.dat: ", std::strerror(bytes.error()));
    if (reading.fault != count_fault::none)
        return refuse(reading);
    const std::int32_t n = reading.n;
    (void)dat.close();

    auto size = static_cast<std::size_t>(arithmetic.write_term != nullptr
                                             ? arithmetic.write_term(n, answer)
                                             : print_term_by_term(n, answer));
    for (const char* end = os::line_end; *end != '\0'; ++end)
        answer[size++] = *end;

    // From here until lurno.sol holds the whole term or has been emptied
    // again, a signal to end waits: the one moment it would leave part of a term.
    os::hold_termination();
    const int status = write_answer(sol, answer, size);
    os::release_termination();
    return status;
}

} // namespace lurno
