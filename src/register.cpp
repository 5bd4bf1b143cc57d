/*
 * Decimal numbers are kept one digit per element, least significant first, with the length in
 * element 0; add carries digit by digit, and print writes the digits back most significant first.
 */
#include "register.h"

#include <algorithm>

namespace lurno {

void clear(digit_register& r) {
    std::fill(r, r + register_elements, 0);
}

void load(digit_register& r, std::int32_t d) {
    r[0] = 1;
    r[1] = d;
}

void add(const digit_register& x, const digit_register& y, digit_register& z) {
    // The shorter operand's digits above its length are 0, so both read to the longer length.
    const std::int32_t length = std::max(x[0], y[0]);
    std::int32_t carry = 0;
    // Example, 95 + 7: 5+7=12 leaves 2 and carries 1, then 9+0+1=10 leaves 0 and carries 1, so z
    // ends as 102 with length 3.
    for (std::int32_t j = 1; j <= length; ++j) {
        const std::int32_t sum = x[j] + y[j] + carry;
        z[j] = sum % digit_base;
        carry = sum / digit_base;
    }
    z[0] = length;
    if (carry > 0) {
        z[0] = length + 1;
        z[length + 1] = carry;
    }
}

void copy(const digit_register& source, digit_register& destination) {
    // Copies length + 1 elements, since element 0 is the length.
    std::copy(source, source + source[0] + 1, destination);
}

std::int32_t print(const digit_register& r, char* text) {
    for (std::int32_t j = r[0]; j >= 1; --j)
        *text++ = static_cast<char>('0' + r[j]);
    return r[0];
}

} // namespace lurno
