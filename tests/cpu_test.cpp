// The choice of the AVX2 kernel as a function of what cpuid and XCR0 say,
// for CPUs this machine is not: the check must take it only where the CPU
// has every instruction it uses and the system saves every register.
#include "cpu_x86.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t osxsave = 1u << 27, avx = 1u << 28; // leaf 1, ecx
constexpr std::uint32_t avx2 = 1u << 5;                     // leaf 7, ebx

struct cpu {
    const char* name;
    lurno::cpuid_words words;
    bool avx2;
};

const cpu cpus[] = {
    {"Nehalem: no AVX", {11, 0, 0, 0x3}, false},
    {"SandyBridge: AVX, not AVX2", {13, osxsave | avx, 0, 0x7}, false},
    {"Haswell", {13, osxsave | avx, avx2, 0x7}, true},
    {"AVX2 with leaf 7 the largest", {7, osxsave | avx, avx2, 0x7}, true},
    {"AVX2 with no leaf 7 to say so", {6, osxsave | avx, avx2, 0x7}, false},
    {"AVX2 where the system keeps no AVX state", {13, osxsave | avx, avx2, 0x3}, false},
    {"AVX2 where the system keeps the upper ymm halves only",
     {13, osxsave | avx, avx2, 0x5},
     false},
    {"AVX2 where the system cannot say what it keeps", {13, avx, avx2, 0x7}, false},
    {"AVX2 without the AVX bit", {13, osxsave, avx2, 0x7}, false},
    {"Skylake-X: AVX-512 too", {13, osxsave | avx, avx2 | 1u << 16 | 1u << 17, 0xE7}, true},
};

TEST(CpuCheck, TakesAvx2OnlyWhereTheCpuAndTheSystemAllowIt) {
    for (const cpu& c : cpus)
        EXPECT_EQ(lurno::has_avx2(c.words), c.avx2) << c.name;
}

} // namespace
