// A line for standard error, built in a fixed buffer: reporting a failure
// needs no memory and little stack, and a line that fits the buffer, as
// every message of a run does, is written in one piece. A longer one (an
// option quoted in full) goes out a buffer at a time.
#pragma once

#include "os.h"

#include <cstddef>

namespace lurno {

class message {
  public:
    message& operator<<(char c) {
        if (size_ == sizeof text_)
            flush();
        text_[size_++] = c;
        return *this;
    }
    message& operator<<(const char* text) {
        while (*text != '\0')
            *this << *text++;
        return *this;
    }
    void flush() {
        os::write_error(text_, size_);
        size_ = 0;
    }

  private:
    char text_[256];
    std::size_t size_ = 0;
};

} // namespace lurno
