// The run: lurno.dat in, lurno.sol out, in the working directory.
#pragma once

namespace lurno {

struct arithmetic;

// Computes the term that lurno.dat asks for with the given arithmetic and
// writes it and a line end to lurno.sol, holding an exclusive lock on it
// from before it is emptied until it is closed (but in a confined run, see
// os::prepare_process, which the run calls first). A good run is silent and returns 0; a failed one
// writes one "lurno: " line to stderr, leaves lurno.sol empty (untouched when it is lurno.dat
// itself, and not created when lurno.dat cannot be opened) and returns 1.
int run(const arithmetic& how);

} // namespace lurno
