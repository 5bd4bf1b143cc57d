// The words of every error lurno names itself, letter for letter: glibc's,
// so that a message reads the same on every system; on glibc, also against
// the C library itself, which they are copied from.
#include "error_words.h"
#include "os.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

struct words {
    int error;
    const char* said;
};

const words table[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EBUSY, "Device or resource busy"},
    {EXDEV, "Invalid cross-device link"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {EROFS, "Read-only file system"},
    {EPIPE, "Broken pipe"},
    {ENAMETOOLONG, "File name too long"},
    {ENOLCK, "No locks available"},
    {ENOSYS, "Function not implemented"},
    {ELOOP, "Too many levels of symbolic links"},
#ifdef EDQUOT
    {EDQUOT, "Disk quota exceeded"},
#endif
#ifdef ESTALE
    {ESTALE, "Stale file handle"},
#endif
};

TEST(ErrorWords, AreGlibcsWordForWord) {
    for (const words& w : table) {
        SCOPED_TRACE(w.said);
        EXPECT_STREQ(lurno::os::error_words(w.error), w.said);
        EXPECT_STREQ(lurno::os::error_text(w.error), w.said);
#ifdef __GLIBC__
        EXPECT_STREQ(std::strerror(w.error), w.said);
#endif
    }
}

// An error the table leaves out takes the C library's words.
TEST(ErrorWords, OthersAreTheCLibrarys) {
    EXPECT_EQ(lurno::os::error_words(EDOM), nullptr);
    EXPECT_STREQ(lurno::os::error_text(EDOM), std::strerror(EDOM));
}

} // namespace
