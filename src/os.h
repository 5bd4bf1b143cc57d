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

// The first thing a run does. Standard streams the caller closed are filled
// with a file no write reaches (the null device, or on Linux the first with
// the status file it reads, read-only), so that no file of lurno's takes
// their place. And it says
// whether the run is confined: held to a short list of system calls, as
// judging systems hold the programs they run, where one call outside the
// list may kill the process. On Linux: a seccomp filter or a tracer, or a
// /proc that cannot be read, as in a bare jail. A confined run makes only
// the calls a plain program makes: it opens, reads, writes and closes its
// files, and takes no lock, holds no signal and changes no signal's
// disposition. scratch, of size bytes, is where it reads what it needs.
bool prepare_process(char* scratch, std::size_t size);

// A file opened by name in the working directory; closed when destroyed.
class file {
  public:
    file() = default;
    file(const file&) = delete;
    file& operator=(const file&) = delete;
    ~file() {
        (void)close();
    }

    // Each int is 0, or the error that stopped it.

    int open_for_reading(const char* name);
    // Opens name for writing, creating it only when create is set, and
    // emptying it as it opens only when emptied is set.
    int open_for_writing(const char* name, bool create, bool emptied);
    // Takes an exclusive lock on the file, waiting while another process
    // holds one. Where the system has no locks, or refuses them, it goes on
    // without.
    void lock();
    // Reads up to size bytes into buffer. Returns how many, 0 at the end of
    // the file, or -1 with error set.
    std::ptrdiff_t read(char* buffer, std::size_t size, int& error);
    // Whether the file opened for writing is a regular file on a disk, not a
    // stream: a FIFO, a pipe, a terminal, a socket or a device. Asked once,
    // as it opens; still known once it is closed.
    bool regular() const {
        return regular_;
    }
    // Empties a regular file; a device or a pipe has nothing to empty. A file
    // opened emptied is emptied again the same way, by opening its name anew,
    // as it is where the system refuses to empty it in place, or it is
    // closed already. A lock held on it holds.
    int empty();
    int write_all(const char* text, std::size_t size);
    // Opens copy as a second handle on the same open file, and says whether
    // it could. The lock belongs to the open file, not to a handle: it holds
    // until both are closed.
    bool duplicate(file& copy);
    bool is_open() const {
        return handle_ != closed;
    }
    int close();

  private:
    static constexpr std::intptr_t closed = -1;
    std::intptr_t handle_ = closed;
    const char* name_ = nullptr;
    bool regular_ = false;
    bool opened_emptied_ = false;
#ifdef _WIN32
    bool unlocks_on_close_ = false; // this handle gives the lock back as it closes
#endif
};

// 0 when the process may write a file of size bytes, or EFBIG where its
// file size limit is lower: the write would fail part way, and on POSIX
// systems a signal would end the process.
int room_for(std::size_t size);

// From here on a write into a pipe or FIFO whose reader has gone fails with
// EPIPE, which the run reports, instead of a signal ending the process.
void report_broken_pipes();

// Whether both names exist and are one file: the same name, a symbolic or a
// hard link. Needs no permission to read either.
bool same_file(const char* one, const char* other);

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

// Between these two calls every signal that a process can hold is held back
// (on Windows, Ctrl-C, Ctrl-Break and closing the console), and one that
// arrived meanwhile and ends a process ends it on release, with the status
// such an end has on the system. hold_termination says whether it could:
// only then is there anything to release.
bool hold_termination();
void release_termination();

} // namespace lurno::os
