/* The floor for whole-run timings: a process that starts, reads the count
   from lurno.dat and writes one line to lurno.sol, and does nothing else. No
   program that does lurno's job can take less.

   Built with LURNO_IO_LIMIT it is the I/O limit instead: the line it writes
   is the right answer for the largest count, t(47845) and its line end, from
   memory, as one write; its text comes from Python's integers at build time.
   A program that computes the term cannot take less at that count. */
#include <stdio.h>

#ifdef LURNO_IO_LIMIT
#include "largest_term.h"
#endif

int main(void) {
    FILE* dat = fopen("lurno.dat", "r");
    int n = 0;
    if (dat == NULL || fscanf(dat, "%d", &n) != 1)
        return 1;
    fclose(dat);
    FILE* sol = fopen("lurno.sol", "w");
#ifdef LURNO_IO_LIMIT
    const int written = sol != NULL && fwrite(largest_term, 1, sizeof largest_term - 1, sol) ==
                                           sizeof largest_term - 1;
#else
    const int written = sol != NULL && fprintf(sol, "%d\n", n) >= 0;
#endif
    if (!written || fclose(sol) != 0)
        return 1;
    return 0;
}
