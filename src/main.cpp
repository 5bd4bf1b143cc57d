// lurno: reads the count n from lurno.dat and writes term n of
// t(1) = 1, t(2) = 2, t(i) = t(i-1) + t(i-2) to lurno.sol.
#include "implementations.h"
#include "run.h"

int main() {
    lurno::prepare_process();
    return lurno::run(lurno::chosen_implementation());
}
