// The count reader on arbitrary bytes: it yields a count from 1 to 47845
// exactly when the bytes begin, after white space, with such a number, and a
// refusal otherwise.
#include "expected_count.h"
#include "run.h"

#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream inp(std::string(reinterpret_cast<const char*>(data), size));
    std::int32_t n = -1;
    const bool accepted = lurno::read_count(inp, n) == lurno::count_fault::none;
    const std::int32_t expected = lurno_fuzz::expected_count(data, size);
    if (accepted != (expected != 0) || (accepted && n != expected))
        std::abort();
    return 0;
}
