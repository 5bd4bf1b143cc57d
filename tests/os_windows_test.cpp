// Windows faults in the words POSIX systems give for the same fault, so that
// a message reads the same on every system.
#include "os.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

struct fault {
    unsigned long code;
    const char* words;
};

const fault faults[] = {
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ERROR_INVALID_NAME, "No such file or directory"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_SHARING_VIOLATION, "Permission denied"},
    {ERROR_WRITE_PROTECT, "Read-only file system"},
    {ERROR_DISK_FULL, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, "No space left on device"},
    {ERROR_FILE_TOO_LARGE, "File too large"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ERROR_CANT_RESOLVE_FILENAME, "Too many levels of symbolic links"},
    {ERROR_DIRECTORY, "Not a directory"},
    {433, "No such device or address"}, // ERROR_NO_SUCH_DEVICE: a socket, under wine
    {ERROR_NOT_READY, "No such device or address"},
    {ERROR_BROKEN_PIPE, "Broken pipe"},
    {ERROR_NO_DATA, "Broken pipe"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
    {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
    {ERROR_INVALID_HANDLE, "Bad file descriptor"},
    {ERROR_BUSY, "Device or resource busy"},
    {ERROR_GEN_FAILURE, "Input/output error"}, // and any code without a POSIX match
    {ERROR_CRC, "Input/output error"},
};

TEST(WindowsErrors, SayWhatPosixSystemsSay) {
    for (const fault& f : faults)
        EXPECT_STREQ(lurno::os::error_text(lurno::os::errno_of(f.code)), f.words)
            << "Windows error " << f.code;
}

} // namespace
