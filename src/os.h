// Everything lurno asks of the operating system, behind one small interface
// with one implementation per system: os_posix.cpp (Linux, macOS, the BSDs)
// and os_windows.cpp. Nothing else in the program includes a system header.
//
// A call that can fail returns an int: 0, or the error that stopped it, an
// errno value from <cerrno>. Windows codes are mapped to them, so that
// error_text gives every system's messages the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace lurno::os {

// The line end a text-mode stream writes: "\r\n" on Windows, "\n" elsewhere.
#ifdef _WIN32
constexpr char line_end[] = "\r\n";
#else
constexpr char line_end[] = "\n";
#endif

// The calls a run may make beyond opening, reading, writing and closing its
// files and asking what they are (fstat), which every judge allows. Each is
// safety a run can go without: all of them in a run no judge holds, none in
// a confined one.
struct allowances {
    bool lock_output;         // an exclusive flock on lurno.sol, so that runs take turns
    bool empty_in_place;      // ftruncate, not a second open that empties
    bool keep_second_handle;  // dup, for a close that fails after the first handle is gone
    bool hold_signals;        // sigprocmask around the write of a regular lurno.sol
    bool report_broken_pipes; // SIGPIPE ignored, so that EPIPE is reported
};

// The first thing a run does. Standard streams the caller closed are filled
// with a file no write reaches (the null device, or on Linux the first with
// the status file it reads, read-only), so that no file of lurno's takes
// their place. And it says what the run may do: on Linux a run is confined,
// allowed none of the above, where a seccomp filter or a tracer holds it, or
// /proc cannot be read, as in a bare jail; judging systems hold the programs
// they run to a short list of calls, where one call outside the list may
// kill the process. scratch, of size bytes, is where it reads what it needs.
allowances prepare_process(char* scratch, std::size_t size);

// What fstat tells of an open file, or stat of a name.
struct file_status {
    std::uint64_t device = 0;
    std::uint64_t index = 0; // the inode, or Windows' file index
    std::uint64_t size = 0;
    bool regular = false; // a file on a disk, not a stream, a device or a directory

    bool same_file_as(const file_status& other) const {
        return device == other.device && index == other.index;
    }
};

// The status of the file a name leads to, asked in calls a judge allows:
// it needs no permission to read or write it.
int status_of(const char* name, file_status& status);

enum class if_missing { fail, create };

// A file opened by name in the working directory; closed when destroyed.
class file {
  public:
    file() = default;
    file(const file&) = delete;
    file& operator=(const file&) = delete;
    ~file() {
        (void)close();
    }

    int open_for_reading(const char* name);
    // For writing from its start, its bytes kept.
    int open_for_writing(const char* name, if_missing missing);
    // For writing, emptied as it opens; never created.
    int open_emptied(const char* name);
    // Whoever holds the lock, this waits. The lock belongs to the open file,
    // not to a handle: a duplicate shares it, and it holds until both close.
    int lock();
    int status(file_status& status) const;
    // got is how many bytes: 0 at the end of the file.
    int read(char* buffer, std::size_t size, std::size_t& got);
    // Empties it in place, a lock held on it kept.
    int truncate();
    int write_all(const char* text, std::size_t size);
    // A second handle on the same open file, lock and all.
    int duplicate(file& copy);
    // Trades open files with other: no call.
    void swap(file& other) {
        std::swap(handle_, other.handle_);
#ifdef _WIN32
        std::swap(unlocks_on_close_, other.unlocks_on_close_);
#endif
    }
    bool is_open() const {
        return handle_ != closed;
    }
    int close();

  private:
    static constexpr std::intptr_t closed = -1;
    std::intptr_t handle_ = closed;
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
int report_broken_pipes();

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
// such an end has on the system. Only after a hold that returned 0 is there
// anything to release.
int hold_termination();
void release_termination();

} // namespace lurno::os
