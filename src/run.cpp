#include "run.h"

#include "implementations.h"
#include "register.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lurno {

namespace {

int fail(const std::string& reason) {
    std::cerr << "lurno: " << reason << '\n';
    return 1;
}

std::string system_reason(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

// Hard links, symbolic links or the same name: one file on the same device.
bool same_file(const char* one, const char* other) {
    struct stat a {};
    struct stat b {};
    return ::stat(one, &a) == 0 && ::stat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Devices and pipes, such as /dev/full, have nothing to empty.
bool empty_if_regular(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) == 0;
}

// Opens lurno.sol without truncating it, takes an exclusive lock, and only
// then empties it, so that runs in one directory take turns and a reader
// holding a shared lock sees a whole answer or none. Where the file system
// has no locks the run goes on without. Returns the descriptor, or -1 with errno set.
int open_answer() {
    const int fd = ::open("lurno.sol", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (!empty_if_regular(fd)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

void prepare_process() {
    // A caller that closed standard input, output or error would hand lurno's
    // own files those descriptors, and a message would land in lurno.sol.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            (void)::open("/dev/null", O_RDWR); // takes the lowest free descriptor: fd
    // Past a file size limit a write then fails with EFBIG, which the run
    // reports, instead of the process being killed with part of a term written.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string read_count(std::istream& inp, std::int32_t& n) {
    n = 0; // stays 0 when the stream holds no number at all
    errno = 0;
    inp >> n;
    const std::string range = "; it must be from 1 to " + std::to_string(max_count);
    if (inp.bad())
        return "cannot read lurno.dat: " + system_reason(errno);
    if (inp.fail() && n == 0)
        return "lurno.dat does not begin with a whole number";
    if (inp.fail()) // an overflowing count reads as the int32 limit it passed
        return "the count in lurno.dat is too large to read" + range;
    if (n < 1 || n > max_count)
        return "the count " + std::to_string(n) + " in lurno.dat is out of range" + range;
    return "";
}

void compute(std::int32_t n, digit_register& a, digit_register& b, digit_register& c,
             const implementation& arithmetic) {
    clear(a);
    clear(b);
    clear(c);
    load(a, 1);
    load(b, 2);
    if (arithmetic.sweep == nullptr) {
        for (std::int32_t i = 3; i <= n; ++i) {
            add(a, b, c);
            copy(b, a);
            copy(c, b);
        }
    } else if (n >= 3) {
        // a and b move along the sequence in place, several terms a sweep; the
        // leftover steps go first, while the terms are short.
        const std::int32_t steps = n - 2;
        if (steps % sweep_steps != 0)
            arithmetic.sweep(a, b, steps % sweep_steps);
        for (std::int32_t i = 0; i < steps / sweep_steps; ++i)
            arithmetic.sweep(a, b, sweep_steps);
        copy(b, c); // as the term-by-term loop leaves them: c and b hold t(n), a t(n - 1)
    }
}

int run(const implementation& arithmetic) {
    std::ifstream inp("lurno.dat");
    const int inp_error = errno;
    // Emptying lurno.sol would destroy the input, as cp and cat refuse to.
    if (inp && same_file("lurno.dat", "lurno.sol"))
        return fail("lurno.dat and lurno.sol are the same file");
    // Emptied before anything is read, so that no earlier answer outlives a failed run.
    const int sol = open_answer();
    if (sol < 0)
        return fail("cannot write lurno.sol: " + system_reason(errno));
    if (!inp) {
        ::close(sol);
        return fail("cannot open lurno.dat: " + system_reason(inp_error));
    }

    std::int32_t n = 0;
    const std::string refusal = read_count(inp, n);
    if (!refusal.empty()) {
        ::close(sol);
        return fail(refusal);
    }

    alignas(64) digit_register a, b, c; // whole cache lines for the block code
    compute(n, a, b, c, arithmetic);

    // The answer is written with one call where it can be, under the lock.
    std::ostringstream out;
    print(out, n == 1 ? a : n == 2 ? b : c); // counts 1 and 2 run no iteration
    out << "\n";
    inp.close();
    if (!write_all(sol, out.str())) {
        const int write_error = errno;
        (void)empty_if_regular(sol); // no partial term may look like an answer
        ::close(sol);
        return fail("cannot write lurno.sol: " + system_reason(write_error));
    }
    if (::close(sol) != 0) {
        const int close_error = errno;
        std::ofstream emptied("lurno.sol");
        return fail("cannot write lurno.sol: " + system_reason(close_error));
    }
    return 0;
}

} // namespace lurno
