// The choice of x86-64 basecase as a function of what cpuid and XCR0 say,
// for CPUs this machine is not: the check must take a basecase only where
// the CPU has every instruction it uses and the system saves every register.
#include "cpu_x86.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t osxsave = 1u << 27, avx = 1u << 28;                          // leaf 1, ecx
constexpr std::uint32_t avx2 = 1u << 5, f = 1u << 16, dq = 1u << 17;                 // leaf 7, ebx
constexpr std::uint64_t sse_avx = 0x6, opmask = 0x20, zmm_high = 0x40, zmm16 = 0x80; // XCR0
constexpr std::uint64_t avx512_state = 0x1 | sse_avx | opmask | zmm_high | zmm16;

struct cpu {
    const char* name;
    lurno::cpuid_words words;
    bool avx2, avx512;
};

const cpu cpus[] = {
    {"Nehalem: no AVX", {11, 0, 0, 0x3}, false, false},
    {"SandyBridge: AVX, not AVX2", {13, osxsave | avx, 0, 0x7}, false, false},
    {"Haswell", {13, osxsave | avx, avx2, 0x7}, true, false},
    {"AVX2 with no leaf 7 to say so", {6, osxsave | avx, avx2, 0x7}, false, false},
    {"AVX2 where the system keeps no AVX state", {13, osxsave | avx, avx2, 0x3}, false, false},
    {"AVX2 where the system cannot say what it keeps", {13, avx, avx2, 0x7}, false, false},
    {"AVX2 without the AVX bit", {13, osxsave, avx2, 0x7}, false, false},
    {"Skylake-X: AVX-512 F and DQ", {13, osxsave | avx, avx2 | f | dq, avx512_state}, true, true},
    {"Knights Landing: AVX-512 F without DQ",
     {13, osxsave | avx, avx2 | f, avx512_state},
     true,
     false},
    {"AVX-512 DQ without F", {13, osxsave | avx, avx2 | dq, avx512_state}, true, false},
    {"AVX-512 where the system keeps only AVX state",
     {13, osxsave | avx, avx2 | f | dq, 0x7},
     true,
     false},
    {"AVX-512 without the opmask state",
     {13, osxsave | avx, avx2 | f | dq, avx512_state & ~opmask},
     true,
     false},
    {"AVX-512 without the upper halves of zmm0-15",
     {13, osxsave | avx, avx2 | f | dq, avx512_state & ~zmm_high},
     true,
     false},
    {"AVX-512 without zmm16-31",
     {13, osxsave | avx, avx2 | f | dq, avx512_state & ~zmm16},
     true,
     false},
};

TEST(CpuCheck, TakesABasecaseOnlyWhereTheCpuAndTheSystemAllowIt) {
    for (const cpu& c : cpus) {
        const lurno::x86_features features = lurno::features_from(c.words);
        EXPECT_EQ(features.avx2, c.avx2) << c.name;
        EXPECT_EQ(features.avx512, c.avx512) << c.name;
    }
}

} // namespace
