// The count reader on arbitrary bytes: it yields a count from 1 to 47845
// exactly when the bytes begin, after white space, with such a number, and a
// refusal otherwise. The bytes come in reads of 1, 2, 3, ... up to 40 bytes
// into small buffers, so that blocks and reads end anywhere in them.
#include "count.h"
#include "expected_count.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    std::size_t next_read = 0;
    const auto read = [&](unsigned char* buffer, std::size_t room, int& error) {
        next_read = next_read % 40 + 1;
        const std::size_t given = std::min({next_read, room, size - at});
        if (given > 0)
            std::memcpy(buffer, data + at, given);
        at += given;
        error = 0;
        return static_cast<std::ptrdiff_t>(given);
    };
    // A first buffer of its own, as a run has, then the buffer of the rest.
    unsigned char first[24];
    unsigned char rest[64];
    lurno::byte_source bytes(read, first, sizeof first, rest, sizeof rest);
    const lurno::count_reading reading = lurno::read_count(bytes);
    const bool accepted = reading.fault == lurno::count_fault::none;
    const std::int32_t n = reading.n;
    const std::int32_t expected = lurno_fuzz::expected_count(data, size);
    if (accepted != (expected != 0) || (accepted && n != expected))
        std::abort();
    return 0;
}
