// Memory between two inaccessible pages, for tests that code reads and writes
// nothing outside the arrays it is given: a touch past either end faults.
#pragma once

#include <cstddef>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class guarded_pages {
  public:
    // Whole pages holding at least bytes, readable and writable.
    explicit guarded_pages(std::size_t bytes) {
#ifdef _WIN32
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        page_ = system.dwPageSize;
#else
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
        inner_ = (bytes + page_ - 1) / page_ * page_;
        const std::size_t total = inner_ + 2 * page_;
#ifdef _WIN32
        area_ = static_cast<char*>(VirtualAlloc(nullptr, total, MEM_RESERVE, PAGE_NOACCESS));
        if (area_ != nullptr &&
            VirtualAlloc(area_ + page_, inner_, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
            VirtualFree(area_, 0, MEM_RELEASE);
            area_ = nullptr;
        }
#else
        void* mapped = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        area_ = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
        if (area_ != nullptr && mprotect(area_ + page_, inner_, PROT_READ | PROT_WRITE) != 0) {
            munmap(area_, total);
            area_ = nullptr;
        }
#endif
    }

    guarded_pages(const guarded_pages&) = delete;
    guarded_pages& operator=(const guarded_pages&) = delete;

    ~guarded_pages() {
        if (area_ == nullptr)
            return;
#ifdef _WIN32
        VirtualFree(area_, 0, MEM_RELEASE);
#else
        munmap(area_, inner_ + 2 * page_);
#endif
    }

    bool usable() const {
        return area_ != nullptr;
    }
    // The first accessible byte, and the first inaccessible one after them.
    char* begin() const {
        return area_ + page_;
    }
    char* end() const {
        return area_ + page_ + inner_;
    }

  private:
    std::size_t page_ = 0;
    std::size_t inner_ = 0;
    char* area_ = nullptr;
};
