// lurno with a named kernel instead of the one the count and the CPU would
// get, so that each can be timed as a whole run: lurno_with avx2.
#include "arithmetic.h"
#include "run.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (const lurno::kernel k : lurno::every_kernel) {
        if (argc != 2 || std::strcmp(argv[1], lurno::kernel_name(k)) != 0)
            continue;
#if defined(LURNO_X86_KERNELS)
        if (k == lurno::kernel::avx2 && !lurno::has_avx2(lurno::this_cpu())) {
            std::fputs("lurno_with: this CPU does not support avx2\n", stderr);
            return 2;
        }
#endif
        return lurno::run({lurno::arithmetic::one_kernel, k});
    }
    std::fputs("usage: lurno_with NAME, NAME one of:", stderr);
    for (const lurno::kernel k : lurno::every_kernel)
        std::fprintf(stderr, " %s", lurno::kernel_name(k));
    std::fputs("\n", stderr);
    return 2;
}
