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

// The calls a run may make beyond openat, read, write, close, readlink and
// prlimit64, which the lists judges take from plain programs hold. Each is
// safety or speed a run can go without: all of them in a run no judge
// holds, none in a confined one.
struct allowances {
    bool ask_status;          // fstat: some lists hold newfstatat, others fstat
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

// Which file an open file is. fstat's numbers and /proc's differ for one
// file, so only two told the same way compare.
struct file_identity {
    enum class source : unsigned char { none, status, proc } told_by = source::none;
    std::uint64_t device = 0; // the device, or /proc's mount
    std::uint64_t index = 0;  // the inode, or Windows' file index

    // Both known, and told the same way.
    bool comparable_with(const file_identity& other) const {
        return told_by != source::none && told_by == other.told_by;
    }
    bool same_file_as(const file_identity& other) const {
        return comparable_with(other) && device == other.device && index == other.index;
    }
};

// What fstat tells of an open file.
struct file_status {
    file_identity identity;
    std::uint64_t size = 0;
    bool regular = false; // a file on a disk, not a stream, a device or a directory
};

// What reading back the start of a file tells: its kind, and how many bytes
// it holds, up to what was asked.
struct read_back_result {
    enum class kind : unsigned char { unknown, regular, stream } what = kind::unknown;
    std::size_t size = 0;
};

// The identity of the file a name leads to. It needs no permission to read
// or write the file: fstat where ask_status allows, else /proc's.
int identify_by_name(const char* name, bool ask_status, file_identity& identity);

// Whether name is a symbolic link whose text names target in the same
// directory ("lurno.dat" or "./lurno.dat"): readlink, which needs no /proc.
bool links_to(const char* name, const char* target);

// Reads the start of the file name leads to, without waiting on a stream or
// reading a device: at most most bytes, the first size of them into buffer
// and the rest only counted.
int read_back_by_name(const char* name, char* buffer, std::size_t size, std::size_t most,
                      read_back_result& result);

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
    // For writing, emptied as it opens.
    int open_emptied(const char* name, if_missing missing = if_missing::fail);
    // The very file this one holds, opened anew for writing, emptied: on
    // Linux through /proc/self/fd, so that no file put in its name's place
    // meanwhile is touched. ENOSYS where the system has no such way.
    int open_again_emptied(file& again) const;
    // Whoever holds the lock, this waits. The lock belongs to the open file,
    // not to a handle: a duplicate shares it, and it holds until both close.
    int lock();
    // fstat.
    int status(file_status& status) const;
    // The identity without fstat: on Linux from /proc/self/fdinfo (5.14 on).
    int identify(file_identity& identity) const;
    // Reads back the start of this file, which lurno opened for writing,
    // through a second open for reading (on Linux through /proc/self/fd),
    // as read_back_by_name does. A pipe, a socket or a device is a stream,
    // not read; a FIFO shows itself one by having nothing to read yet.
    int read_back(char* buffer, std::size_t size, std::size_t most, read_back_result& result) const;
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
// Nothing is written where one of lurno's files took a closed stream's place.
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
