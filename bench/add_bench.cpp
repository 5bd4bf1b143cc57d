// Speed of each digit adder this CPU supports, in digits added per nanosecond,
// on operands of several lengths with random digits.
#include "add_digits.h"
#include "register.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

void bench_adder(benchmark::State& state, lurno::digit_adder adder, bool supported) {
    if (!supported) {
        state.SkipWithError("not supported by this CPU");
        return;
    }
    const auto length = static_cast<std::int32_t>(state.range(0));
    alignas(64) static lurno::digit_register x, y, z; // aligned as the run's registers are
    std::mt19937 random(length);
    std::uniform_int_distribution<std::int32_t> digit(0, lurno::digit_base - 1);
    for (std::int32_t j = 1; j <= length; ++j) {
        x[j] = digit(random);
        y[j] = digit(random);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(adder(x + 1, y + 1, z + 1, length, 0));
        benchmark::ClobberMemory();
    }
    // Shown as G/s, which is digits per nanosecond.
    state.counters["digits"] =
        benchmark::Counter(static_cast<double>(length) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void lengths(benchmark::internal::Benchmark* b) {
    for (const std::int64_t length : {64, 1000, 5000, lurno::register_capacity})
        b->Arg(length);
}

BENCHMARK_CAPTURE(bench_adder, plain, lurno::add_digits_plain, true)->Apply(lengths);
BENCHMARK_CAPTURE(bench_adder, avx2, lurno::add_digits_avx2, lurno::avx2_supported())
    ->Apply(lengths);
BENCHMARK_CAPTURE(bench_adder, avx512, lurno::add_digits_avx512, lurno::avx512_supported())
    ->Apply(lengths);

} // namespace

BENCHMARK_MAIN();
