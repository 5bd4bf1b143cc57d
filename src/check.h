// LURNO_ASSERT(claim): a claim that a proof beside the code makes, checked
// at run time in the builds that define LURNO_CHECKS (Debug, and the
// sanitizers' and the fuzzers' builds) and compiled out of the others, where
// it costs nothing. The claim is still compiled there, never evaluated, so
// that it cannot go stale.
#pragma once

#ifdef LURNO_CHECKS
#include <cstdio>
#include <cstdlib>

namespace lurno {
namespace { // a copy in each source, built for that source's target alone

[[noreturn]] inline void claim_failed(const char* claim, const char* file, int line) {
    std::fprintf(stderr, "lurno: internal error: %s:%d: %s\n", file, line, claim);
    std::abort();
}

} // namespace
} // namespace lurno

#define LURNO_ASSERT(claim)                                                                        \
    ((claim) ? static_cast<void>(0) : ::lurno::claim_failed(#claim, __FILE__, __LINE__))
#else
#define LURNO_ASSERT(claim) static_cast<void>(sizeof(claim))
#endif
