// The operating system, for Linux, macOS and the BSDs.
//
// On Linux every file is opened with openat(AT_FDCWD, ...), as glibc opens
// them: a judge's list of calls, taken from a glibc program, holds openat
// and may lack open. A confined run (see prepare_process) makes only
// openat, read, write, close, readlink and prlimit64 after its C library's
// start. It reads from /proc what fstat would tell, or goes without it.
#include "os.h"

#include "error_words.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace lurno::os {

namespace {

int descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// 0 when the call succeeded, otherwise the error it left.
int outcome(bool succeeded) {
    return succeeded ? 0 : errno;
}

sigset_t mask_before_hold;

// Set once one of lurno's files took descriptor 2, which a caller closed
// and nothing could fill: a message written there would land in the file.
bool error_stream_taken = false;

// Every open of a file by name. No O_CLOEXEC anywhere: lurno starts no
// program, and musl makes it a second call, fcntl, which a judge may not
// allow.
int open_file(const char* name, int flags, mode_t mode = 0) {
    int fd = -1;
    do
        fd = ::openat(AT_FDCWD, name, flags, mode);
    while (fd < 0 && errno == EINTR); // a FIFO's open waits, and a signal may stop the wait
    if (fd == STDERR_FILENO)
        error_stream_taken = true;
    return fd;
}

// Reads until most bytes or the end, the first size of them into buffer and
// the rest over its start, only counted. EAGAIN before the first byte is a
// stream with nothing in it yet.
int read_start(int fd, char* buffer, std::size_t size, std::size_t most, read_back_result& result) {
    result.size = 0;
    while (result.size < most) {
        const std::size_t at = result.size < size ? result.size : 0;
        const std::size_t left = most - result.size;
        const ssize_t got = ::read(fd, buffer + at, size - at < left ? size - at : left);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN && result.size == 0) {
            result.what = read_back_result::kind::stream;
            return 0;
        }
        if (got < 0)
            return errno;
        result.size += static_cast<std::size_t>(got);
        // Short of what was asked: a file's end, or all a device or a
        // stream gives at once.
        if (got == 0 || static_cast<std::size_t>(got) < (size - at < left ? size - at : left))
            break;
    }
    result.what = read_back_result::kind::regular;
    return 0;
}

// Opens name for reading without waiting for a FIFO's writer, reads its
// start, and closes it.
int read_start_of(const char* name, char* buffer, std::size_t size, std::size_t most,
                  read_back_result& result) {
    const int fd = open_file(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    const int error = read_start(fd, buffer, size, most, result);
    (void)::close(fd);
    return error;
}

// Whether a link's text names a stream or a device: "pipe:[...]" and
// "socket:[...]" as /proc/self/fd shows them, or a path in /dev but for
// /dev/shm, which holds files.
bool names_a_stream(const char* text, std::size_t size) {
    const auto starts = [&](const char* prefix) {
        const std::size_t length = std::strlen(prefix);
        return size >= length && std::memcmp(text, prefix, length) == 0;
    };
    return starts("pipe:") || starts("socket:") || starts("anon_inode:") ||
           (starts("/dev/") && !starts("/dev/shm/"));
}

#ifdef __linux__
// "/proc/self/fd/N" or "/proc/self/fdinfo/N".
struct proc_path {
    char text[40];
    proc_path(const char* folder, int fd) {
        std::snprintf(text, sizeof text, "/proc/self/%s/%d", folder, fd);
    }
};

// The value of a "name:\t<digits>" line in text, or -1 where none is.
long long number_field(const char* text, std::size_t size, const char* name) {
    const std::size_t length = std::strlen(name);
    for (std::size_t at = 0; at + length < size;) {
        if (std::memcmp(text + at, name, length) == 0) {
            long long value = -1;
            for (at += length; at < size && (text[at] == ' ' || text[at] == '\t');)
                ++at;
            for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at)
                value = (value < 0 ? 0 : value * 10) + (text[at] - '0');
            return value;
        }
        const void* newline = std::memchr(text + at, '\n', size - at);
        if (newline == nullptr)
            break;
        at = static_cast<std::size_t>(static_cast<const char*>(newline) - text) + 1;
    }
    return -1;
}

// The mount and inode of an open file, from /proc/self/fdinfo: Linux 5.14
// and later show the inode there.
int identify_descriptor(int fd, file_identity& identity) {
    char text[512];
    read_back_result read;
    if (const int error =
            read_start_of(proc_path("fdinfo", fd).text, text, sizeof text, sizeof text, read);
        error != 0)
        return error;
    const long long mount = number_field(text, read.size, "mnt_id:");
    const long long inode = number_field(text, read.size, "ino:");
    if (mount < 0 || inode < 0)
        return ENOSYS;
    identity.told_by = file_identity::source::proc;
    identity.device = static_cast<std::uint64_t>(mount);
    identity.index = static_cast<std::uint64_t>(inode);
    return 0;
}
#endif

// fstat as the one call every judge's list has held, fstat itself. On Linux
// the C libraries make it another: glibc's fstat is newfstatat, which a list
// written before glibc 2.33 lacks, and musl's asks fcntl too when the
// descriptor is closed. Every 64-bit Linux that has the call (x86-64,
// aarch64, s390x among them) fills the C library's struct stat with it, as
// their C libraries' own fstat did; elsewhere the C library's. Only an
// unconfined run asks it.
int fstat_call(int fd, struct stat& info) {
#if defined(__linux__) && defined(SYS_fstat) && __SIZEOF_LONG__ == 8
    return outcome(::syscall(SYS_fstat, fd, &info) == 0);
#else
    return outcome(::fstat(fd, &info) == 0);
#endif
}

int status_of_descriptor(int fd, file_status& status) {
    struct stat info {};
    if (const int error = fstat_call(fd, info); error != 0)
        return error;
    status.identity.told_by = file_identity::source::status;
    status.identity.device = static_cast<std::uint64_t>(info.st_dev);
    status.identity.index = static_cast<std::uint64_t>(info.st_ino);
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    status.regular = S_ISREG(info.st_mode);
    return 0;
}

// A caller that closed descriptor 0, 1 or 2 would hand it to lurno's own
// files, and a message would land in lurno.sol. openat takes the lowest
// free descriptor, so each /dev/null opened at 0, 1 or 2 fills a closed
// stream, and the first opened above 2 says none is left, and is closed.
// Without a /dev/null (a bare chroot or container), the working directory
// opened for reading fills it: a write to it fails.
void fill_closed_streams() {
    for (;;) {
        int fd = open_file("/dev/null", O_RDWR);
        if (fd < 0)
            fd = open_file(".", O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            fd = open_file("/", O_RDONLY | O_DIRECTORY);
        if (fd == STDERR_FILENO)
            error_stream_taken = false; // a file no write reaches
        if (fd < 0)
            return;
        if (fd > STDERR_FILENO) {
            (void)::close(fd);
            return;
        }
    }
}

#ifdef __linux__
// The first '\n' in [at, end), or none: eight bytes at a time, since a C
// library's memchr may take one, and a word holds a '\n' where its bytes
// xor '\n' hold a zero.
const char* next_newline(const char* at, const char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101u, tops = ones << 7, newlines = ones * '\n';
    for (; end - at >= 8; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        word ^= newlines;
        if (((word - ones) & ~word & tops) != 0)
            break;
    }
    for (; at < end; ++at)
        if (*at == '\n')
            return at;
    return nullptr;
}

// The value of a "Name:" line of /proc/self/status; -1 where line is
// another's. line ends with its '\n'.
long field_value(const char* line, const char* end, const char* name, std::size_t name_size) {
    if (static_cast<std::size_t>(end - line) <= name_size || line[0] != name[0] ||
        std::memcmp(line, name, name_size) != 0)
        return -1;
    const char* at = line + name_size;
    while (*at == ' ' || *at == '\t')
        ++at;
    // Only whether it is 0 matters: any other value, or none, counts as 1.
    return at[0] == '0' && at[1] == '\n' ? 0 : 1;
}
#endif

// Whether the run is confined (see prepare_process). It fills the closed
// standard streams on its way.
bool confined(char* scratch, std::size_t size) {
#ifdef __linux__
    // "TracerPid:" is a tracer's process (0: none), and "Seccomp:" the
    // seccomp mode (0: none, 1: strict, 2: a filter), in that order. No call
    // a judge allows tells a filter that kills from one that only refuses,
    // so any filter counts. The reader passes over a line longer than
    // scratch (a long "Groups:") without looking for a field in it.
    const int status = open_file("/proc/self/status", O_RDONLY);
    // The lowest free descriptor tells whether a standard stream is closed.
    // Above 2, none is, and the run saves the calls that would fill them. At
    // 0, 1 or 2, the status file itself stands in for the closed stream,
    // read-only, so that no write reaches it. Without /proc, the first open
    // of /dev/null tells.
    if (status == STDERR_FILENO)
        error_stream_taken = false;
    if (status <= STDERR_FILENO)
        fill_closed_streams();
    if (status < 0)
        return true; // in a jail without /proc nothing tells, so the run assumes the worst
    static constexpr char tracer[] = "TracerPid:";
    static constexpr char seccomp[] = "Seccomp:";
    long traced = -1;
    long filtered = -1;
    std::size_t kept = 0; // the start of a line, carried over from the last read
    bool passing = false; // over the rest of a line longer than scratch
    while (filtered < 0) {
        const ssize_t got = ::read(status, scratch + kept, size - kept);
        if (got <= 0)
            break;
        const char* line = scratch;
        const char* const end = scratch + kept + got;
        for (const char* newline; (newline = next_newline(line, end)) != nullptr;
             line = newline + 1) {
            if (passing) {
                passing = false;
                continue;
            }
            if (const long value = field_value(line, newline, tracer, sizeof tracer - 1);
                value >= 0)
                traced = value;
            else if (const long mode = field_value(line, newline, seccomp, sizeof seccomp - 1);
                     mode >= 0)
                filtered = mode;
        }
        kept = static_cast<std::size_t>(end - line);
        if (kept == size) { // no line end in all of scratch
            passing = true;
            kept = 0;
        } else {
            std::memmove(scratch, line, kept);
        }
    }
    // A status file at 0, 1 or 2 stays open in the closed stream's place.
    if (status > STDERR_FILENO)
        (void)::close(status);
    // A kernel without seccomp has no "Seccomp:" line, and nothing to filter with.
    return traced != 0 || filtered > 0;
#else
    (void)scratch;
    (void)size;
    fill_closed_streams();
    return false;
#endif
}

} // namespace

allowances prepare_process(char* scratch, std::size_t size) {
    const bool any = !confined(scratch, size);
    return {any, any, any, any, any, any};
}

int identify_by_name(const char* name, bool ask_status, file_identity& identity) {
#if defined(__linux__) && defined(O_PATH)
    // Opened as a place in the file system, which needs no permission on
    // the file itself, then asked by fstat or /proc: stat by name is
    // newfstatat or stat, each missing from some lists.
    const int place = open_file(name, O_PATH);
    if (place < 0)
        return errno;
    file_status status;
    const int error =
        ask_status ? status_of_descriptor(place, status) : identify_descriptor(place, identity);
    (void)::close(place);
    if (ask_status && error == 0)
        identity = status.identity;
    return error;
#else
    (void)ask_status;
    struct stat info {};
    if (::stat(name, &info) != 0)
        return errno;
    identity.told_by = file_identity::source::status;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.index = static_cast<std::uint64_t>(info.st_ino);
    return 0;
#endif
}

bool links_to(const char* name, const char* target) {
    char text[64];
    const ssize_t size = ::readlink(name, text, sizeof text);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof text)
        return false;
    const char* at = text;
    std::size_t left = static_cast<std::size_t>(size);
    while (left > 2 && at[0] == '.' && at[1] == '/')
        at += 2, left -= 2;
    return left == std::strlen(target) && std::memcmp(at, target, left) == 0;
}

int read_back_by_name(const char* name, char* buffer, std::size_t size, std::size_t most,
                      read_back_result& result) {
    char text[16];
    const ssize_t link = ::readlink(name, text, sizeof text);
    if (link > 0 && names_a_stream(text, static_cast<std::size_t>(link))) {
        result = {read_back_result::kind::stream, 0};
        return 0;
    }
    return read_start_of(name, buffer, size, most, result);
}

int file::open_for_reading(const char* name) {
    handle_ = open_file(name, O_RDONLY);
    return outcome(handle_ != closed);
}

int file::open_for_writing(const char* name, if_missing missing) {
    handle_ = open_file(name, O_WRONLY | (missing == if_missing::create ? O_CREAT : 0), 0666);
    return outcome(handle_ != closed);
}

int file::open_emptied(const char* name, if_missing missing) {
    handle_ =
        open_file(name, O_WRONLY | O_TRUNC | (missing == if_missing::create ? O_CREAT : 0), 0666);
    return outcome(handle_ != closed);
}

int file::open_again_emptied(file& again) const {
#ifdef __linux__
    again.handle_ = open_file(proc_path("fd", descriptor(handle_)).text, O_WRONLY | O_TRUNC);
    return outcome(again.handle_ != closed);
#else
    (void)again;
    return ENOSYS;
#endif
}

int file::lock() {
    int result = 0;
    do
        result = ::flock(descriptor(handle_), LOCK_EX);
    while (result != 0 && errno == EINTR);
    return outcome(result == 0);
}

int file::status(file_status& status) const {
    return status_of_descriptor(descriptor(handle_), status);
}

int file::identify(file_identity& identity) const {
#ifdef __linux__
    return identify_descriptor(descriptor(handle_), identity);
#else
    (void)identity;
    return ENOSYS;
#endif
}

int file::read_back(char* buffer, std::size_t size, std::size_t most,
                    read_back_result& result) const {
#ifdef __linux__
    const proc_path path("fd", descriptor(handle_));
    char text[16];
    const ssize_t link = ::readlink(path.text, text, sizeof text);
    if (link < 0)
        return errno; // no /proc
    if (names_a_stream(text, static_cast<std::size_t>(link))) {
        result = {read_back_result::kind::stream, 0};
        return 0;
    }
    return read_start_of(path.text, buffer, size, most, result);
#else
    (void)buffer;
    (void)size;
    (void)most;
    (void)result;
    return ENOSYS;
#endif
}

int file::read(char* buffer, std::size_t size, std::size_t& got) {
    ssize_t result = 0;
    do
        result = ::read(descriptor(handle_), buffer, size);
    while (result < 0 && errno == EINTR);
    got = result > 0 ? static_cast<std::size_t>(result) : 0;
    return outcome(result >= 0);
}

int file::truncate() {
    return outcome(::ftruncate(descriptor(handle_), 0) == 0);
}

int file::write_all(const char* text, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::write(descriptor(handle_), text + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

int file::duplicate(file& copy) {
    // flock's lock belongs to the open file description, which dup shares.
    // dup, not fcntl: a judge's list of calls has the one, not the other.
    // lurno starts no program, so the copy needs no close-on-exec.
    copy.handle_ = ::dup(descriptor(handle_));
    if (copy.handle_ == STDERR_FILENO)
        error_stream_taken = true;
    return outcome(copy.handle_ != closed);
}

int file::close() {
    if (handle_ == closed)
        return 0;
    const int result = ::close(descriptor(handle_));
    handle_ = closed;
    return outcome(result == 0);
}

int room_for(std::size_t size) {
    // Asked before writing, instead of ignoring SIGXFSZ: a judge may forbid
    // changing a signal's disposition. On Linux the call is prlimit64
    // itself, as glibc's getrlimit makes it, where musl's tries getrlimit
    // too once prlimit64 is refused. A limit that cannot be asked is taken
    // for none, as a plain program takes it.
#if defined(__linux__) && defined(SYS_prlimit64)
    struct {
        std::uint64_t current, most;
    } limit{};
    if (::syscall(SYS_prlimit64, 0, RLIMIT_FSIZE, nullptr, &limit) != 0 ||
        limit.current == ~std::uint64_t{0})
        return 0;
    return limit.current < size ? EFBIG : 0;
#else
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur < size ? EFBIG : 0;
#endif
}

int report_broken_pipes() {
    return outcome(std::signal(SIGPIPE, SIG_IGN) != SIG_ERR);
}

const char* error_text(int error) {
    const char* const words = error_words(error);
    return words != nullptr ? words : std::strerror(error);
}

void write_error(const char* text, std::size_t size) {
    if (error_stream_taken)
        return;
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::write(STDERR_FILENO, text + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

int hold_termination() {
    // The full set, not a list of the signals meant to end a process: any
    // signal left at its default action may end it, such as SIGUSR1 or
    // SIGALRM. Of the others, a stop waits a moment, and the rest would
    // have been ignored anyway. SIGKILL and SIGSTOP cannot be held, and a
    // fault of lurno's own (SIGSEGV, SIGBUS) ends it even while held.
    sigset_t signals;
    sigfillset(&signals);
    return outcome(::sigprocmask(SIG_BLOCK, &signals, &mask_before_hold) == 0);
}

void release_termination() {
    // A signal held back meanwhile is delivered here, and ends the process.
    ::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

} // namespace lurno::os
