// The operating system, for Windows.
#include "os.h"

#include "error_words.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lurno::os {

namespace {

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Any process may read, write, rename or delete a file lurno has open, as on POSIX.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_directory(const char* name) {
    const DWORD attributes = GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows refuses to open a directory as a file; POSIX says what it is.
int open_error(const char* name) {
    const DWORD code = GetLastError();
    return code == ERROR_ACCESS_DENIED && is_directory(name) ? EISDIR : errno_of(code);
}

// Held by the main thread while termination is held back; the console's
// handler thread waits for it, and never gives it back.
SRWLOCK termination_lock = SRWLOCK_INIT;

// Ctrl-C, Ctrl-Break or the console closing: once no term is being
// written, the process ends as the default handler would end it, but
// without leaving its exit status to that handler.
BOOL WINAPI on_console_event(DWORD) {
    AcquireSRWLockExclusive(&termination_lock);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

// ERROR_NO_SUCH_DEVICE, which mingw-w64's headers lack.
constexpr unsigned long no_such_device = 433;

} // namespace

int errno_of(unsigned long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case no_such_device: // what opening a socket gives, under wine at least
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_DEVICE:
    case ERROR_PIPE_BUSY:
        return ENXIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_BUSY:
        return EBUSY;
    default:
        return EIO;
    }
}

const char* error_text(int error) {
    // The C library of Windows has words of its own for some of these, and
    // none for ELOOP.
    const char* const words = error_words(error);
    return words != nullptr ? words : std::strerror(error);
}

namespace {

// 0 when the call succeeded, otherwise the error it left.
int outcome(bool succeeded) {
    return succeeded ? 0 : errno_of(GetLastError());
}

int status_by_handle(HANDLE handle, file_status& status) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        // A pipe or a console has no such information: a stream, known by its type.
        if (GetFileType(handle) == FILE_TYPE_UNKNOWN)
            return errno_of(GetLastError());
        status = file_status{};
        status.identity.told_by = file_identity::source::status;
        status.identity.index = reinterpret_cast<std::uintptr_t>(handle); // like no other file
        return 0;
    }
    status.identity.told_by = file_identity::source::status;
    status.identity.device = information.dwVolumeSerialNumber;
    status.identity.index =
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    status.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    status.regular = GetFileType(handle) == FILE_TYPE_DISK &&
                     (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return 0;
}

} // namespace

int identify_by_name(const char* name, bool, file_identity& identity) {
    // Opened for no access at all: it needs no permission on the file itself.
    const HANDLE opened = CreateFileA(name, 0, share_all, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return open_error(name);
    file_status status;
    const int error = status_by_handle(opened, status);
    CloseHandle(opened);
    if (error == 0)
        identity = status.identity;
    return error;
}

// Nothing confines a Windows run, so it always has fstat's answers; links
// and the reads back that stand in for them are Linux's.
bool links_to(const char*, const char*) {
    return false;
}

int read_back_by_name(const char*, char*, std::size_t, std::size_t, read_back_result&) {
    return ENOSYS;
}

int file::open_for_reading(const char* name) {
    // Backup semantics opens a directory too, so that, as on POSIX, it fails
    // on reading: "Is a directory".
    const HANDLE opened = CreateFileA(name, GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return open_error(name);
    handle_ = reinterpret_cast<std::intptr_t>(opened);
    return 0;
}

namespace {

int open_writing(const char* name, DWORD disposition, std::intptr_t& handle) {
    const HANDLE opened = CreateFileA(name, GENERIC_WRITE, share_all, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return open_error(name);
    handle = reinterpret_cast<std::intptr_t>(opened);
    return 0;
}

} // namespace

int file::open_for_writing(const char* name, if_missing missing) {
    return open_writing(name, missing == if_missing::create ? OPEN_ALWAYS : OPEN_EXISTING, handle_);
}

int file::open_emptied(const char* name, if_missing missing) {
    return open_writing(name, missing == if_missing::create ? CREATE_ALWAYS : TRUNCATE_EXISTING,
                        handle_);
}

int file::open_again_emptied(file&) const {
    return ENOSYS;
}

int file::lock() {
    OVERLAPPED whole_file{};
    unlocks_on_close_ = LockFileEx(handle_of(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD,
                                   MAXDWORD, &whole_file) != 0;
    return unlocks_on_close_ ? 0 : errno_of(GetLastError());
}

int file::status(file_status& status) const {
    return status_by_handle(handle_of(handle_), status);
}

int file::identify(file_identity& identity) const {
    file_status status;
    const int error = status_by_handle(handle_of(handle_), status);
    if (error == 0)
        identity = status.identity;
    return error;
}

int file::read_back(char*, std::size_t, std::size_t, read_back_result&) const {
    return ENOSYS;
}

int file::read(char* buffer, std::size_t size, std::size_t& got) {
    DWORD read = 0;
    const DWORD asked = size < MAXDWORD ? static_cast<DWORD>(size) : MAXDWORD;
    got = 0;
    if (ReadFile(handle_of(handle_), buffer, asked, &read, nullptr)) {
        got = read;
        return 0;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE) // a pipe whose writer closed: its end
        return 0;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool directory = GetFileInformationByHandle(handle_of(handle_), &information) &&
                           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return directory ? EISDIR : errno_of(code);
}

int file::truncate() {
    LARGE_INTEGER start{};
    return outcome(SetFilePointerEx(handle_of(handle_), start, nullptr, FILE_BEGIN) &&
                   SetEndOfFile(handle_of(handle_)));
}

int file::write_all(const char* text, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const std::size_t left = size - done;
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), text + done,
                       left < MAXDWORD ? static_cast<DWORD>(left) : MAXDWORD, &written, nullptr))
            return errno_of(GetLastError());
        if (written == 0)
            return EIO;
        done += written;
    }
    return 0;
}

int file::duplicate(file& copy) {
    // A byte-range lock belongs to the file object, which a duplicated handle
    // shares; the copy gives it back when it closes, after this handle.
    HANDLE second = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle_of(handle_), GetCurrentProcess(), &second, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        return errno_of(GetLastError());
    copy.handle_ = reinterpret_cast<std::intptr_t>(second);
    copy.unlocks_on_close_ = unlocks_on_close_;
    unlocks_on_close_ = false;
    return 0;
}

int file::close() {
    if (handle_ == closed)
        return 0;
    // Given back at once: Windows may take a while to free the lock of a closed file.
    OVERLAPPED whole_file{};
    if (unlocks_on_close_)
        (void)UnlockFileEx(handle_of(handle_), 0, MAXDWORD, MAXDWORD, &whole_file);
    unlocks_on_close_ = false;
    const bool closed_well = CloseHandle(handle_of(handle_)) != 0;
    const DWORD code = GetLastError();
    handle_ = closed;
    return closed_well ? 0 : errno_of(code);
}

allowances prepare_process(char*, std::size_t) {
    SetConsoleCtrlHandler(on_console_event, TRUE);
    // Nothing holds a Windows program to a list of calls as a judge's filter does.
    return {true, true, true, true, true, true};
}

int room_for(std::size_t) {
    return 0; // Windows sets a process no file size limit
}

int report_broken_pipes() {
    return 0; // a write to a pipe with no reader fails here anyway
}

void write_error(const char* text, std::size_t size) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return; // closed by the caller
    DWORD written = 0;
    for (std::size_t done = 0; done < size; done += written)
        if (!WriteFile(error, text + done, static_cast<DWORD>(size - done), &written, nullptr) ||
            written == 0)
            return;
}

int hold_termination() {
    AcquireSRWLockExclusive(&termination_lock);
    return 0;
}

void release_termination() {
    ReleaseSRWLockExclusive(&termination_lock);
}

} // namespace lurno::os
