# LURNO_MUSL: lurno linked statically on musl, included by CMakeLists.txt
# once LURNO_STATIC is settled. Sets musl_possible and musl_why, settles
# LURNO_MUSL, and where it is ON defines lurno_on_musl, the interface
# library that builds a target on musl.
#
# A static lurno on musl runs in about three quarters of the time of a
# static glibc one: no tunables to scan, no dozen cpuid calls, fewer pages. lurno
# needs no C++ runtime (no exceptions, RTTI, iostreams, thread-safe statics
# or operator new), only header-only parts of the standard library, so its
# sources build with GCC's own libstdc++ headers over musl's C headers, and
# link with musl's C library alone. Those headers expect glibc in one
# place: os_defines.h asks __GLIBC_PREREQ, which musl lacks;
# cmake/musl_prereq.h, included first, defines it as 0 (no glibc version),
# as for any other C library: one line, where a copy of the headers or a
# second standard library would be far more to keep. ON by default in a static
# build for Linux with GCC where Debian's musl for the target is installed
# (musl-dev of its architecture: musl-tools natively, musl-dev:arm64 for an
# aarch64 cross build) and a probe builds and runs such a program, under the
# cross build's emulator where there is one; the unit tests, benchmarks and
# fuzzers stay on glibc, and so do sanitized builds. musl's files are where
# Debian puts them, under the target's triple with musl for gnu
# (/usr/lib/aarch64-linux-musl/musl-gcc.specs, /usr/include/aarch64-linux-musl).
set(musl_possible OFF)
set(musl_why "lurno is built on musl for Linux with GCC and libstdc++ only")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                    OUTPUT_VARIABLE target_triple OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "-linux-gnu([a-z0-9]*)$" "-linux-musl\\1" musl_triple "${target_triple}")
endif()
if(NOT LURNO_MUSL) # -DLURNO_MUSL=OFF (AUTO is true here): nothing to probe
elseif(NOT LURNO_STATIC)
    set(musl_why "lurno is not linked statically")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
       AND musl_triple MATCHES "-linux-musl" AND NOT CMAKE_CXX_FLAGS MATCHES "stdlib")
    # A cross build's find root would move these paths under /usr/<triple>.
    find_file(LURNO_MUSL_SPECS musl-gcc.specs PATHS /usr/lib/${musl_triple}
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    find_path(LURNO_MUSL_INCLUDE stdio.h PATHS /usr/include/${musl_triple}
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(CMAKE_CROSSCOMPILING)
        string(CONCAT musl_why "musl for ${musl_triple} is not installed (Debian's musl-dev "
                      "of the target's architecture, such as musl-dev:arm64 for aarch64)")
    else()
        set(musl_why "musl-tools is not installed (Debian packages musl-tools musl-dev)")
    endif()
    if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
        # try_run cannot run a cross build's probe without one.
        set(musl_why "a cross build needs CMAKE_CROSSCOMPILING_EMULATOR to run the musl probe")
    elseif(LURNO_MUSL_SPECS AND LURNO_MUSL_INCLUDE)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                        OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
        set(cxx_includes ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
        list(FILTER cxx_includes INCLUDE REGEX "c\\+\\+")
        set(musl_compile_options -nostdinc
                                 "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/musl_prereq.h")
        foreach(directory ${cxx_includes} ${gcc_include} ${LURNO_MUSL_INCLUDE})
            list(APPEND musl_compile_options "SHELL:-isystem ${directory}")
        endforeach()
        set(musl_link_options -static -specs=${LURNO_MUSL_SPECS} -nodefaultlibs)
        set(musl_libraries c gcc)
        # The probe: every header lurno takes, built and run as lurno is.
        string(REPLACE "SHELL:" "" CMAKE_REQUIRED_FLAGS "${musl_compile_options}")
        string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS
                       "${CMAKE_REQUIRED_FLAGS};-fno-exceptions;-fno-rtti;-fno-threadsafe-statics")
        set(CMAKE_REQUIRED_LINK_OPTIONS ${musl_link_options})
        set(CMAKE_REQUIRED_LIBRARIES ${musl_libraries})
        include(CheckCXXSourceRuns)
        check_cxx_source_runs("#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif
#include <fcntl.h>
#include <unistd.h>
int main() {
    static int digits[8];
    std::fill(digits, digits + 8, std::numeric_limits<int>::max());
    char text[16];
    std::snprintf(text, sizeof text, \"%d\", std::min(digits[0], 7));
    return std::strcmp(text, \"7\") != 0 || std::strerror(ENOENT) == nullptr;
}" LURNO_MUSL_BUILDS)
        unset(CMAKE_REQUIRED_FLAGS)
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        unset(CMAKE_REQUIRED_LIBRARIES)
        if(LURNO_MUSL_BUILDS)
            set(musl_possible ON)
            set(musl_why "musl for ${musl_triple} is installed and a C++ program built on it runs")
            if(CMAKE_CROSSCOMPILING)
                list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
                string(APPEND musl_why " under ${emulator}")
            endif()
        else()
            string(CONCAT musl_why "a C++ program on musl for ${musl_triple} did not build or "
                          "run (CMakeFiles/CMakeError.log)")
        endif()
    endif()
endif()
lurno_resolve(LURNO_MUSL "${musl_possible}" "${musl_why}")
if(LURNO_MUSL)
    add_library(lurno_on_musl INTERFACE)
    target_compile_options(lurno_on_musl INTERFACE ${musl_compile_options})
    target_link_options(lurno_on_musl INTERFACE ${musl_link_options})
    target_link_libraries(lurno_on_musl INTERFACE ${musl_libraries})
    message(STATUS "lurno: static, on musl: ${musl_why} (${LURNO_MUSL_SPECS})")
elseif(LURNO_STATIC)
    message(STATUS "lurno: static, on the toolchain's C library")
else()
    message(STATUS "lurno: linked as the system links")
endif()
