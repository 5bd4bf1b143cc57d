/* The I/O limit for whole-run timings: the floor (floor.c), but writing the
   right answer for the largest count, t(47845) and its line end, from
   memory, as one write. A program that computes the term cannot take less
   at that count. Its text comes from Python's integers at build time. */
#include <stdio.h>

#include "largest_term.h"

int main(void) {
    FILE* dat = fopen("lurno.dat", "r");
    int n = 0;
    if (dat == NULL || fscanf(dat, "%d", &n) != 1)
        return 1;
    fclose(dat);
    FILE* sol = fopen("lurno.sol", "w");
    if (sol == NULL ||
        fwrite(largest_term, 1, sizeof largest_term - 1, sol) != sizeof largest_term - 1 ||
        fclose(sol) != 0)
        return 1;
    return 0;
}
