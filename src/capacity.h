// The program's limits: the largest count, and the digit register that
// holds its term. The arithmetic, the count reader and the registers take
// them from here.
#pragma once

#include <cstdint>

namespace lurno {

constexpr std::int32_t register_elements = 10000;
constexpr std::int32_t register_capacity = register_elements - 1;

// The largest count whose term a register holds: t(47845) has 9,999 digits,
// a full register; t(47846) would need 10,000.
constexpr std::int32_t max_count = 47845;

} // namespace lurno
