/* The floor with no C library at all, x86-64 Linux: _start and raw system
   calls, the job of bench/floor_syscalls.c. Nothing that does lurno's job
   can take less: the limit of every reference. Built with LURNO_IO_LIMIT
   it writes t(47845) from memory, as that file's I/O limit does. */
#ifdef LURNO_IO_LIMIT
#include "largest_term.h"
#endif

enum { sys_read = 0, sys_write = 1, sys_open = 2, sys_close = 3, sys_exit_group = 231 };
enum { read_only = 0, write_create_truncate = 01 | 0100 | 01000 }; /* O_WRONLY|O_CREAT|O_TRUNC */

static long call(long number, long a, long b, long c) {
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(number), "D"(a), "S"(b), "d"(c)
                     : "rcx", "r11", "memory");
    return result;
}

__attribute__((noreturn, force_align_arg_pointer)) void _start(void) {
    char text[32];
    int status = 1;
    const long dat = call(sys_open, (long)"lurno.dat", read_only, 0);
    const long got = dat < 0 ? -1 : call(sys_read, dat, (long)text, sizeof text - 1);
    if (got > 0 && call(sys_close, dat, 0, 0) == 0) {
        const long sol = call(sys_open, (long)"lurno.sol", write_create_truncate, 0666);
#ifdef LURNO_IO_LIMIT
        const long size = sizeof largest_term - 1;
        const long written = sol < 0 ? -1 : call(sys_write, sol, (long)largest_term, size);
#else
        long size = 0;
        while (size < got && text[size] >= '0' && text[size] <= '9')
            size++;
        text[size++] = '\n';
        const long written = sol < 0 ? -1 : call(sys_write, sol, (long)text, size);
#endif
        status = written != size || call(sys_close, sol, 0, 0) != 0;
    }
    call(sys_exit_group, status, 0, 0);
    __builtin_unreachable();
}
