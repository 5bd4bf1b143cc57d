// The operating system, for Linux, macOS and the BSDs.
#include "os.h"

#include "error_words.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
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

// fstat as the one call every judge's list has held, fstat itself. On Linux
// the C libraries make it another: glibc's fstat is newfstatat, which a list
// written before glibc 2.33 lacks, and musl's asks fcntl too when the
// descriptor is closed. Every 64-bit Linux that has the call (x86-64,
// aarch64, s390x among them) fills the C library's struct stat with it, as
// their C libraries' own fstat did; elsewhere the C library's.
int fstat_call(int fd, struct stat& info) {
#if defined(__linux__) && defined(SYS_fstat) && __SIZEOF_LONG__ == 8
    return outcome(::syscall(SYS_fstat, fd, &info) == 0);
#else
    return outcome(::fstat(fd, &info) == 0);
#endif
}

file_status status_from(const struct stat& info) {
    file_status status;
    status.device = static_cast<std::uint64_t>(info.st_dev);
    status.index = static_cast<std::uint64_t>(info.st_ino);
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    status.regular = S_ISREG(info.st_mode);
    return status;
}

// A caller that closed descriptor 0, 1 or 2 would hand it to lurno's own
// files, and a message would land in lurno.sol: each closed one is opened
// on /dev/null, since open takes the lowest free descriptor. Without a
// /dev/null (a bare chroot or container), the working directory opened for
// reading fills it: a write to it fails. fstat fails with EBADF only on a
// closed descriptor.
void fill_closed_streams() {
    struct stat info {};
    for (int fd = 0; fd <= 2; ++fd)
        if (fstat_call(fd, info) == EBADF && ::open("/dev/null", O_RDWR) < 0 &&
            ::open(".", O_RDONLY | O_DIRECTORY) < 0)
            (void)::open("/", O_RDONLY | O_DIRECTORY);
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

// Whether the run is confined (see prepare_process); it fills the closed
// standard streams on its way.
bool confined(char* scratch, std::size_t size) {
#ifdef __linux__
    // "TracerPid:" is a tracer's process (0: none), and "Seccomp:" the
    // seccomp mode (0: none, 1: strict, 2: a filter), in that order. No call
    // a judge allows tells a filter that kills from one that only refuses,
    // so any filter counts. A line longer than scratch (a long "Groups:")
    // is passed over, its start unread.
    const int status = ::open("/proc/self/status", O_RDONLY);
    // Above 2, the lowest free descriptor says that no standard stream is
    // closed, and three calls are saved; at 0, 1 or 2 the file itself stands
    // in for a closed stream, read-only, where no write reaches.
    if (status <= 2)
        fill_closed_streams();
    if (status < 0)
        return true; // a jail without /proc: nothing tells, so assume the worst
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
    // At 0, 1 or 2 it stays, in a closed stream's place.
    if (status > 2)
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
    return {any, any, any, any, any};
}

int status_of(const char* name, file_status& status) {
    struct stat info {};
#if defined(__linux__) && defined(O_PATH)
    // Opened as a place in the file system, which needs no permission on
    // the file itself, then asked by fstat: both calls a judge allows,
    // where stat by name is newfstatat or stat, each missing from some lists.
    const int place = ::open(name, O_PATH);
    if (place < 0)
        return errno;
    const int error = fstat_call(place, info);
    (void)::close(place);
#else
    const int error = outcome(::stat(name, &info) == 0);
#endif
    if (error == 0)
        status = status_from(info);
    return error;
}

int file::open_for_reading(const char* name) {
    // No O_CLOEXEC anywhere: lurno starts no program, and musl makes it a
    // second call, fcntl, which a judge may not allow.
    handle_ = ::open(name, O_RDONLY);
    return outcome(handle_ != closed);
}

int file::open_for_writing(const char* name, if_missing missing) {
    handle_ = ::open(name, O_WRONLY | (missing == if_missing::create ? O_CREAT : 0), 0666);
    return outcome(handle_ != closed);
}

int file::open_emptied(const char* name) {
    handle_ = ::open(name, O_WRONLY | O_TRUNC);
    return outcome(handle_ != closed);
}

int file::lock() {
    int result = 0;
    do
        result = ::flock(descriptor(handle_), LOCK_EX);
    while (result != 0 && errno == EINTR);
    return outcome(result == 0);
}

int file::status(file_status& status) const {
    struct stat info {};
    const int error = fstat_call(descriptor(handle_), info);
    if (error == 0)
        status = status_from(info);
    return error;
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
    // changing a signal's disposition, and getrlimit is a call it allows.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur < size ? EFBIG : 0;
}

int report_broken_pipes() {
    return outcome(std::signal(SIGPIPE, SIG_IGN) != SIG_ERR);
}

const char* error_text(int error) {
    const char* const words = error_words(error);
    return words != nullptr ? words : std::strerror(error);
}

void write_error(const char* text, std::size_t size) {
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
