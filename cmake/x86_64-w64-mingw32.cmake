# Cross-compiling for 64-bit Windows with Debian's g++-mingw-w64-x86-64-posix;
# lurno.exe is linked statically and runs alone. Tests run under wine
# (Debian's wine64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(cross_triple x86_64-w64-mingw32)
set(cross_suffix -posix)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
find_program(LURNO_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(LURNO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LURNO_WINE})
endif()
