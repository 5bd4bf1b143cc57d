/* The musl floor: the floor's job (bench/floor.c) with open, read, write and
   close alone, no stdio: built static on musl, it is the least a process
   on a C library can cost. It writes the count's digits as lurno.dat
   begins with them, and a line end.

   Built with LURNO_IO_LIMIT it is the I/O limit on musl: t(47845) and its
   line end, from memory, as one write. */
#include <fcntl.h>
#include <unistd.h>

#ifdef LURNO_IO_LIMIT
#include "largest_term.h"
#endif

int main(void) {
    char text[32];
    const int dat = open("lurno.dat", O_RDONLY);
    const ssize_t got = dat < 0 ? -1 : read(dat, text, sizeof text - 1);
    if (got <= 0 || close(dat) != 0)
        return 1;
    const int sol = open("lurno.sol", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (sol < 0)
        return 1;
#ifdef LURNO_IO_LIMIT
    const ssize_t size = sizeof largest_term - 1;
    const ssize_t written = write(sol, largest_term, (size_t)size);
#else
    ssize_t size = 0;
    while (size < got && text[size] >= '0' && text[size] <= '9')
        size++;
    text[size++] = '\n';
    const ssize_t written = write(sol, text, (size_t)size);
#endif
    return written != size || close(sol) != 0;
}
