#include "run.h"

#include "implementations.h"
#include "register.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace lurno {

namespace {

int fail(const std::string& reason) {
    std::cerr << "lurno: " << reason << '\n';
    return 1;
}

std::string system_reason(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

} // namespace

std::string read_count(std::istream& inp, std::int32_t& n) {
    n = 0; // stays 0 when the stream holds no number at all
    errno = 0;
    inp >> n;
    const std::string range = "; it must be from 1 to " + std::to_string(max_count);
    if (inp.bad())
        return "cannot read lurno.dat: " + system_reason(errno);
    if (inp.fail() && n == 0)
        return "lurno.dat does not begin with a whole number";
    if (inp.fail()) // an overflowing count reads as the int32 limit it passed
        return "the count in lurno.dat is too large to read" + range;
    if (n < 1 || n > max_count)
        return "the count " + std::to_string(n) + " in lurno.dat is out of range" + range;
    return "";
}

void compute(std::int32_t n, digit_register& a, digit_register& b, digit_register& c,
             const implementation& arithmetic) {
    clear(a);
    clear(b);
    clear(c);
    load(a, 1);
    load(b, 2);
    if (arithmetic.sweep == nullptr) {
        for (std::int32_t i = 3; i <= n; ++i) {
            add(a, b, c);
            copy(b, a);
            copy(c, b);
        }
    } else if (n >= 3) {
        // a and b move along the sequence in place, several terms a sweep; the
        // leftover steps go first, while the terms are short.
        const std::int32_t steps = n - 2;
        if (steps % sweep_steps != 0)
            arithmetic.sweep(a, b, steps % sweep_steps);
        for (std::int32_t i = 0; i < steps / sweep_steps; ++i)
            arithmetic.sweep(a, b, sweep_steps);
        copy(b, c); // as the term-by-term loop leaves them: c and b hold t(n), a t(n - 1)
    }
}

int run(const implementation& arithmetic) {
    std::ifstream inp("lurno.dat");
    const int inp_error = errno;
    // Emptied before anything is read, so that no earlier answer outlives a failed run.
    std::ofstream out("lurno.sol");
    if (!out)
        return fail("cannot write lurno.sol: " + system_reason(errno));
    if (!inp)
        return fail("cannot open lurno.dat: " + system_reason(inp_error));

    std::int32_t n = 0;
    const std::string refusal = read_count(inp, n);
    if (!refusal.empty())
        return fail(refusal);

    alignas(64) digit_register a, b, c; // whole cache lines for the block code
    compute(n, a, b, c, arithmetic);

    errno = 0;
    print(out, n == 1 ? a : n == 2 ? b : c); // counts 1 and 2 run no iteration
    out << "\n";
    inp.close();
    out.close();
    if (!out) {
        const int write_error = errno;
        std::ofstream emptied("lurno.sol"); // no partial term may look like an answer
        return fail("cannot write lurno.sol: " + system_reason(write_error));
    }
    return 0;
}

} // namespace lurno
