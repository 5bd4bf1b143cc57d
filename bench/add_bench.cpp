// Speed of the register's add and of each sweep this CPU supports, from the
// table of implementations, in digits added per nanosecond, on operands of
// several lengths with random digits. A sweep of bench_steps steps counts as
// that many additions of the operands' length. Then each term writer's whole
// computation of a run, in process, from t(1) and t(2) to t(n).
#include "implementations.h"
#include "run.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

alignas(64) lurno::digit_register x, y, z; // aligned as the run's registers are

// The steps of a timed sweep: many periods of carries, and room left for the
// terms to grow at the longest length below.
constexpr std::int32_t bench_steps = 1024;

// Fills x and y with random digits of the benchmark's length, which it
// returns; 0 when this CPU cannot run the implementation.
std::int32_t operands(benchmark::State& state, const lurno::implementation* arithmetic) {
    if (!arithmetic->supported()) {
        state.SkipWithError("not supported by this CPU");
        return 0;
    }
    const auto length = static_cast<std::int32_t>(state.range(0));
    std::mt19937 random(static_cast<std::mt19937::result_type>(length));
    std::uniform_int_distribution<std::int32_t> digit(0, lurno::digit_base - 1);
    lurno::clear(x);
    lurno::clear(y);
    x[0] = y[0] = length;
    for (std::int32_t j = 1; j <= length; ++j) {
        x[j] = digit(random);
        y[j] = digit(random);
    }
    return length;
}

// Shown as G/s, which is digits per nanosecond.
void count_digits(benchmark::State& state, std::int64_t per_iteration) {
    state.counters["digits"] = benchmark::Counter(static_cast<double>(per_iteration) *
                                                      static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The register's add, term by term: what a sweep's steps replace.
void bench_add(benchmark::State& state) {
    const std::int32_t length = operands(state, &lurno::plain_implementation);
    for (auto _ : state) {
        lurno::add(x, y, z);
        benchmark::ClobberMemory();
    }
    count_digits(state, length);
}

// Sweeps from fresh copies of the same operands, whose terms stay within the register.
void bench_sweep(benchmark::State& state, const lurno::implementation* arithmetic) {
    const std::int32_t length = operands(state, arithmetic);
    if (length == 0)
        return;
    alignas(64) static lurno::digit_register older, newer;
    for (auto _ : state) {
        state.PauseTiming();
        lurno::copy(x, older);
        lurno::copy(y, newer);
        state.ResumeTiming();
        arithmetic->sweep(older, newer, bench_steps);
        benchmark::ClobberMemory();
    }
    count_digits(state, std::int64_t{length} * bench_steps);
}

// The run's arithmetic: the term writer from t(1) and t(2) to t(n), decimal text included.
void bench_write_term(benchmark::State& state, const lurno::implementation* arithmetic) {
    if (!arithmetic->supported()) {
        state.SkipWithError("not supported by this CPU");
        return;
    }
    static char text[lurno::register_capacity];
    const auto n = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(arithmetic->write_term(n, text));
        benchmark::ClobberMemory();
    }
}

void lengths(benchmark::internal::Benchmark* b) {
    for (const std::int64_t length : {64, 1000, 5000, lurno::register_capacity - bench_steps / 4})
        b->Arg(length);
}

const int registered = [] {
    benchmark::RegisterBenchmark("add", bench_add)->Apply(lengths);
    for (const lurno::implementation& arithmetic : lurno::implementations)
        benchmark::RegisterBenchmark((std::string("sweep/") + arithmetic.name).c_str(), bench_sweep,
                                     &arithmetic)
            ->Apply(lengths);
    for (const lurno::implementation& arithmetic : lurno::implementations)
        benchmark::RegisterBenchmark((std::string("write_term/") + arithmetic.name).c_str(),
                                     bench_write_term, &arithmetic)
            ->Arg(1000)
            ->Arg(lurno::max_count)
            ->Unit(benchmark::kMicrosecond);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
