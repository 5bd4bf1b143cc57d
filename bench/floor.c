/* The floor for whole-run timings: a process that starts, reads the count
   from lurno.dat and writes one line to lurno.sol, and does nothing else. No
   program that does lurno's job can take less. */
#include <stdio.h>

int main(void) {
    FILE* dat = fopen("lurno.dat", "r");
    int n = 0;
    if (dat == NULL || fscanf(dat, "%d", &n) != 1)
        return 1;
    fclose(dat);
    FILE* sol = fopen("lurno.sol", "w");
    if (sol == NULL || fprintf(sol, "%d\n", n) < 0 || fclose(sol) != 0)
        return 1;
    return 0;
}
