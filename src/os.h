// Everything lurno asks of the operating system, behind one small interface
// with one implementation per system: os_posix.cpp (Linux, macOS, the BSDs)
// and os_windows.cpp. Nothing else in the program includes a system header.
//
// Errors are errno values from <cerrno>; Windows codes are mapped to them, so
// that error_text gives every system's messages the same words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lurno::os {

// The line end a text-mode stream writes: "\r\n" on Windows, "\n" elsewhere.
#ifdef _WIN32
constexpr char line_end[] = "\r\n";
#else
constexpr char line_end[] = "\n";
#endif

// A file opened by name in the working directory; closed when destroyed.
class file {
  public:
    file() = default;
    file(const file&) = delete;
    file& operator=(const file&) = delete;
    ~file() {
        (void)close();
    }

    // Each returns 0, or the error that stopped it.

    int open_for_reading(const char* name);
    // Opens name for writing without emptying it, creating it only when
    // create is set, and takes an exclusive lock on it, waiting while another
    // process holds one. Where the file system has no locks it goes on without.
    int open_locked_for_writing(const char* name, bool create);
    // Reads up to size bytes into buffer. Returns how many, 0 at the end of
    // the file, or -1 with error set.
    std::ptrdiff_t read(char* buffer, std::size_t size, int& error);
    // Whether the file is a regular file on a disk, not a stream: a FIFO, a
    // pipe, a terminal, a socket or a device.
    bool regular() const;
    // Empties a regular file; a device or a pipe has nothing to empty.
    int empty();
    int write_all(const char* text, std::size_t size);
    // Opens copy as a second handle on the same open file. The lock belongs
    // to the open file, not to a handle: it holds until both are closed.
    int duplicate(file& copy);
    int close();

  private:
    static constexpr std::intptr_t closed = -1;
    std::intptr_t handle_ = closed;
#ifdef _WIN32
    bool unlocks_on_close_ = false; // this handle gives the lock back as it closes
#endif
};

// Whether both names exist and are one file: the same name, a symbolic or a
// hard link. Needs no permission to read either.
bool same_file(const char* one, const char* other);

// The first thing a run does: standard streams the caller closed are opened
// on the null device (or, where it cannot be opened, on something no write
// reaches), so that no file of lurno's takes their place; and a file size
// limit or a pipe with no reader makes a write fail instead of killing the
// process.
void prepare_process();

// Writes text to standard error as it is, in one call where the system
// allows: a failed write goes unreported, with nowhere left to report it.
void write_error(const char* text, std::size_t size);

// The words for an errno value: the system's own on POSIX systems, and the
// same words on Windows, whatever its C library says.
const char* error_text(int error);

#ifdef _WIN32
// The errno value whose words POSIX systems give for the same fault as the
// Windows error code; EIO where none does.
int errno_of(unsigned long code);
#endif

// Backs the given storage with memory in one call, where the system can,
// instead of one page fault for each page as it is first touched: in a
// virtual machine each fault may cost more than clearing the page.
void prefault(void* start, std::size_t size);

// Between these two calls every signal that a process can hold is held back
// (on Windows, Ctrl-C, Ctrl-Break and closing the console), and one that
// arrived meanwhile and ends a process ends it on release, with the status
// such an end has on the system.
void hold_termination();
void release_termination();

} // namespace lurno::os
