// The count reader on arbitrary bytes: it yields a count from 1 to 47845
// exactly when the bytes begin, after white space, with such a number, and a
// refusal otherwise.
#include "expected_count.h"
#include "run.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    const auto next_byte = [&] { return at < size ? data[at++] : -1; };
    const lurno::count_reading reading = lurno::read_count(next_byte);
    const bool accepted = reading.fault == lurno::count_fault::none;
    const std::int32_t n = reading.n;
    const std::int32_t expected = lurno_fuzz::expected_count(data, size);
    if (accepted != (expected != 0) || (accepted && n != expected))
        std::abort();
    return 0;
}
