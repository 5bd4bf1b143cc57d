// The words for the errors a run may report, one table for every build:
// glibc's, so that a message reads the same whatever the C library would
// say (musl's and Windows' words differ for several of these). An error
// not in the table takes the C library's own words.
#pragma once

#include <cerrno>

namespace lurno::os {

inline const char* error_words(int error) {
    switch (error) {
    case EPERM:
        return "Operation not permitted";
    case ENOENT:
        return "No such file or directory";
    case EINTR:
        return "Interrupted system call";
    case EIO:
        return "Input/output error";
    case ENXIO:
        return "No such device or address";
    case EBADF:
        return "Bad file descriptor";
    case EAGAIN:
        return "Resource temporarily unavailable";
    case ENOMEM:
        return "Cannot allocate memory";
    case EACCES:
        return "Permission denied";
    case EBUSY:
        return "Device or resource busy";
    case EXDEV:
        return "Invalid cross-device link";
    case ENOTDIR:
        return "Not a directory";
    case EISDIR:
        return "Is a directory";
    case EINVAL:
        return "Invalid argument";
    case ENFILE:
        return "Too many open files in system";
    case EMFILE:
        return "Too many open files";
    case EFBIG:
        return "File too large";
    case ENOSPC:
        return "No space left on device";
    case EROFS:
        return "Read-only file system";
    case EPIPE:
        return "Broken pipe";
    case ENAMETOOLONG:
        return "File name too long";
    case ENOLCK:
        return "No locks available";
    case ENOSYS:
        return "Function not implemented";
    case ELOOP:
        return "Too many levels of symbolic links";
#ifdef EDQUOT // not in Windows' C library
    case EDQUOT:
        return "Disk quota exceeded";
#endif
#ifdef ESTALE
    case ESTALE:
        return "Stale file handle";
#endif
    default:
        return nullptr;
    }
}

} // namespace lurno::os
