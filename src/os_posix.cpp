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

namespace lurno::os {

namespace {

int descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// 0 when the call succeeded, otherwise the error it left.
int status(bool succeeded) {
    return succeeded ? 0 : errno;
}

sigset_t mask_before_hold;

// A caller that closed descriptor 0, 1 or 2 would hand it to lurno's own
// files, and a message would land in lurno.sol: each closed one is opened
// on /dev/null, since open takes the lowest free descriptor. Without a
// /dev/null (a bare chroot or container), the working directory opened for
// reading fills it: a write to it fails. lseek asks whether fd is open in
// one call a judge allows, on any C library: it fails with EBADF only on a
// closed descriptor. (fcntl is not on a judge's list, and musl's fstat asks
// fcntl too when the descriptor is closed.)
void fill_closed_streams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::lseek(fd, 0, SEEK_CUR) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) < 0 &&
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

} // namespace

bool prepare_process(char* scratch, std::size_t size) {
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

int file::open_for_reading(const char* name) {
    // No O_CLOEXEC anywhere: lurno starts no program, and musl makes it a
    // second call, fcntl, which a judge may not allow.
    handle_ = ::open(name, O_RDONLY);
    name_ = name;
    return status(handle_ != closed);
}

int file::open_for_writing(const char* name, bool create, bool emptied) {
    handle_ = ::open(name, O_WRONLY | (create ? O_CREAT : 0) | (emptied ? O_TRUNC : 0), 0666);
    name_ = name;
    opened_emptied_ = emptied;
    if (handle_ == closed)
        return errno;
    struct stat status {};
    regular_ = ::fstat(descriptor(handle_), &status) == 0 && S_ISREG(status.st_mode);
    return 0;
}

void file::lock() {
    while (::flock(descriptor(handle_), LOCK_EX) != 0 && errno == EINTR) {
    }
}

std::ptrdiff_t file::read(char* buffer, std::size_t size, int& error) {
    ssize_t got = 0;
    do
        got = ::read(descriptor(handle_), buffer, size);
    while (got < 0 && errno == EINTR);
    error = got < 0 ? errno : 0;
    return got;
}

int file::empty() {
    if (!regular_)
        return 0;
    if (handle_ != closed && !opened_emptied_ && ::ftruncate(descriptor(handle_), 0) == 0)
        return 0;
    // Refused (a filter may refuse ftruncate with EPERM or ENOSYS), or
    // closed, or in a run that asks nothing but open: opened anew, emptied. A lock taken through
    // this file's handle holds, since flock's lock belongs to the open file description.
    const int emptied = ::open(name_, O_WRONLY | O_TRUNC);
    if (emptied < 0)
        return errno;
    return os::status(::close(emptied) == 0);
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

bool file::duplicate(file& copy) {
    // flock's lock belongs to the open file description, which dup shares.
    // dup, not fcntl: a judge's list of calls has the one, not the other.
    // lurno starts no program, so the copy needs no close-on-exec.
    copy.handle_ = ::dup(descriptor(handle_));
    copy.name_ = name_;
    copy.regular_ = regular_;
    copy.opened_emptied_ = opened_emptied_;
    return copy.handle_ != closed;
}

int file::close() {
    if (handle_ == closed)
        return 0;
    const int result = ::close(descriptor(handle_));
    handle_ = closed;
    return status(result == 0);
}

bool same_file(const char* one, const char* other) {
    // fstatat with AT_NO_AUTOMOUNT, which stat itself implies since Linux
    // 4.11: on every C library that is the call newfstatat, which judges
    // allow, where musl makes a plain stat the call stat.
#ifdef AT_NO_AUTOMOUNT
    constexpr int as_stat = AT_NO_AUTOMOUNT;
#else
    constexpr int as_stat = 0;
#endif
    struct stat a {};
    struct stat b {};
    return ::fstatat(AT_FDCWD, one, &a, as_stat) == 0 &&
           ::fstatat(AT_FDCWD, other, &b, as_stat) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

int room_for(std::size_t size) {
    // Asked before writing, instead of ignoring SIGXFSZ: a judge may forbid
    // changing a signal's disposition, and getrlimit is a call it allows.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur < size ? EFBIG : 0;
}

void report_broken_pipes() {
    std::signal(SIGPIPE, SIG_IGN);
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

bool hold_termination() {
    // The full set, not a list of the signals meant to end a process: any
    // signal left at its default action may end it, such as SIGUSR1 or
    // SIGALRM. Of the others, a stop waits a moment, and the rest would
    // have been ignored anyway. SIGKILL and SIGSTOP cannot be held, and a
    // fault of lurno's own (SIGSEGV, SIGBUS) ends it even while held.
    sigset_t signals;
    sigfillset(&signals);
    return ::sigprocmask(SIG_BLOCK, &signals, &mask_before_hold) == 0;
}

void release_termination() {
    // A signal held back meanwhile is delivered here, and ends the process.
    ::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

} // namespace lurno::os
