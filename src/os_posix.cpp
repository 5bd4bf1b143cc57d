// The operating system, for Linux, macOS and the BSDs.
#include "os.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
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

} // namespace

int file::open_for_reading(const char* name) {
    handle_ = ::open(name, O_RDONLY | O_CLOEXEC);
    return status(handle_ != closed);
}

int file::open_locked_for_writing(const char* name, bool create) {
    handle_ = ::open(name, O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (handle_ == closed)
        return errno;
    while (::flock(descriptor(handle_), LOCK_EX) != 0 && errno == EINTR) {
    }
    return 0;
}

std::ptrdiff_t file::read(char* buffer, std::size_t size, int& error) {
    ssize_t got = 0;
    do
        got = ::read(descriptor(handle_), buffer, size);
    while (got < 0 && errno == EINTR);
    error = got < 0 ? errno : 0;
    return got;
}

bool file::regular() const {
    struct stat status {};
    return ::fstat(descriptor(handle_), &status) == 0 && S_ISREG(status.st_mode);
}

int file::empty() {
    if (!regular())
        return 0;
    return os::status(::ftruncate(descriptor(handle_), 0) == 0);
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
    copy.handle_ = ::fcntl(descriptor(handle_), F_DUPFD_CLOEXEC, 0);
    return status(copy.handle_ != closed);
}

int file::close() {
    if (handle_ == closed)
        return 0;
    const int result = ::close(descriptor(handle_));
    handle_ = closed;
    return status(result == 0);
}

bool same_file(const char* one, const char* other) {
    struct stat a {};
    struct stat b {};
    return ::stat(one, &a) == 0 && ::stat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void prepare_process() {
    // A caller that closed descriptor 0, 1 or 2 would hand it to lurno's own
    // files, and a message would land in lurno.sol. open takes the lowest
    // free descriptor: fd. Without a /dev/null (a bare chroot or container),
    // the working directory opened for reading fills it: a write to it fails.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) < 0 &&
            ::open(".", O_RDONLY | O_DIRECTORY) < 0)
            (void)::open("/", O_RDONLY | O_DIRECTORY);
    // Past a file size limit, or into a pipe or FIFO whose reader has gone, a
    // write then fails with EFBIG or EPIPE, which the run reports, instead of
    // the process being killed with part of a term written and no word said.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

const char* error_text(int error) {
    return std::strerror(error);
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

void prefault(void* start, std::size_t size) {
#ifdef MADV_POPULATE_WRITE // Linux 5.14 and later; elsewhere pages fault in as they are used
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(start) / page * page;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(start) + size;
    (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)size;
#endif
}

void hold_termination() {
    // The full set, not a list of the signals meant to end a process: any
    // signal left at its default action may end it, such as SIGUSR1 or
    // SIGALRM. Of the others, a stop waits a moment, and the rest would
    // have been ignored anyway. SIGKILL and SIGSTOP cannot be held, and a
    // fault of lurno's own (SIGSEGV, SIGBUS) ends it even while held.
    sigset_t signals;
    sigfillset(&signals);
    ::sigprocmask(SIG_BLOCK, &signals, &mask_before_hold);
}

void release_termination() {
    // A signal held back meanwhile is delivered here, and ends the process.
    ::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

} // namespace lurno::os
