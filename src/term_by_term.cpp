/*
 * Computes t(n) with three registers: each step adds the last two terms into c and shifts them
 * down, then the register that holds t(n) is printed.
 */
#include "term_by_term.h"

namespace lurno {

void compute(std::int32_t n, digit_register& a, digit_register& b, digit_register& c) {
    clear(a);
    clear(b);
    clear(c);
    load(a, 1);
    load(b, 2);
    for (std::int32_t i = 3; i <= n; ++i) {
        add(a, b, c);
        // a must take b before b takes c, or t(i-1) would be overwritten before it is kept.
        copy(b, a);
        copy(c, b);
    }
}

std::int32_t write_term_by_term(std::int32_t n, workspace& space) {
    digit_register& a = space.plain.registers[0];
    digit_register& b = space.plain.registers[1];
    digit_register& c = space.plain.registers[2];
    compute(n, a, b, c);
    return print(n == 1 ? a : n == 2 ? b : c, space.plain.text); // counts 1 and 2 add nothing
}

} // namespace lurno
