// The implementations on x86-64: AVX-512, AVX2, and the portable basecase.
#include "basecases.h"
#include "cpu_x86.h"
#include "implementations.h"

namespace lurno {

namespace {

bool avx512_supported() {
    return this_cpu().avx512;
}

bool avx2_supported() {
    return this_cpu().avx2;
}

const implementation table[] = {
    {"avx512", avx512_supported, write_term, {basecase_avx512, avx512_karatsuba_threshold}},
    {"avx2", avx2_supported, write_term, {basecase_avx2, avx2_karatsuba_threshold}},
    {"portable", on_every_cpu, write_term, portable_squaring},
};

} // namespace

const implementation_list implementations = {table, sizeof table / sizeof table[0]};

} // namespace lurno
