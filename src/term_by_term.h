// The run as the registers have it: three registers, cleared in full and
// moved on one term at a time with the register's add, then printed. The
// reference the doubling is measured against.
#pragma once

#include "doubling.h"
#include "register.h"

#include <cstdint>

namespace lurno {

// Clears a, b and c, loads t(1) into a and t(2) into b, and for each i from
// 3 to n adds a and b into c, then copies b into a and c into b
// (1 <= n <= max_count).
void compute(std::int32_t n, digit_register& a, digit_register& b, digit_register& c);

// Writes t(n) into space.answer.text as write_term does, through compute and
// print in registers of its own; it takes no squares.
std::int32_t write_term_by_term(std::int32_t n, workspace& space);

} // namespace lurno
