// Speed of the register's add, in digits per nanosecond; of each kernel's
// square this CPU supports, with its own Karatsuba threshold and with
// others; of each kernel's whole computation of a run, in process, from the
// count to the decimal text of t(n); and of the CPU check.
#include "arithmetic.h"
#include "register.h"
#include "square.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

alignas(64) lurno::digit_register x, y, z; // aligned as the run's registers are

bool supported(benchmark::State& state, const lurno::kernel& k) {
    if (k.runs_here())
        return true;
    state.SkipWithError("not supported by this CPU");
    return false;
}

// The register's add, term by term: what doubling replaces.
void bench_add(benchmark::State& state) {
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
    for (auto _ : state) {
        lurno::add(x, y, z);
        benchmark::ClobberMemory();
    }
    state.counters["digits"] =
        benchmark::Counter(static_cast<double>(length) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate); // shown as G/s: digits per nanosecond
}

// A square of range(0) random limbs in place, with Karatsuba from range(1)
// limbs on (0: the implementation's own threshold).
void bench_square(benchmark::State& state, const lurno::kernel& k) {
    if (!supported(state, k))
        return;
    const auto n = static_cast<std::int32_t>(state.range(0));
    lurno::squaring how = lurno::squaring_by(k);
    if (state.range(1) != 0)
        how.karatsuba_threshold = static_cast<std::int32_t>(state.range(1));
    std::mt19937 random(static_cast<std::mt19937::result_type>(n));
    std::uniform_int_distribution<lurno::limb> any(0, lurno::limb_base - 1);
    std::vector<lurno::limb> a(static_cast<std::size_t>(n)), r(2 * a.size()),
        scratch(static_cast<std::size_t>(lurno::square_scratch(n, how.karatsuba_threshold)) + 1);
    for (lurno::limb& limb : a)
        limb = any(random);
    for (auto _ : state) {
        std::copy(a.begin(), a.end(), r.begin());
        lurno::square(r.data(), n, r.data(), scratch.data(), how);
        benchmark::ClobberMemory();
    }
}

// The run's arithmetic: t(n) and its decimal text, with Karatsuba from
// range(1) limbs on (0: the implementation's own threshold).
void bench_write_term(benchmark::State& state, const lurno::kernel& k) {
    if (!supported(state, k))
        return;
    lurno::squaring how = lurno::squaring_by(k);
    if (state.range(1) != 0)
        how.karatsuba_threshold = static_cast<std::int32_t>(state.range(1));
    const auto n = static_cast<std::int32_t>(state.range(0));
    alignas(64) static lurno::workspace space;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lurno::write_term(n, how, space));
        benchmark::ClobberMemory();
    }
}

// What the first run of a process pays to ask the CPU whether it runs the kernel.
void bench_cpu_check(benchmark::State& state, const lurno::kernel& k) {
    for (auto _ : state)
        benchmark::DoNotOptimize(k.runs_here());
}

// Thresholds to compare: 0 is the implementation's own, and one past the
// largest square is never.
const std::vector<std::int64_t> thresholds = {
    0, 48, 96, 128, 160, 192, 224, 256, 300, 400, lurno::largest_square + 1};

const int registered = [] {
    benchmark::RegisterBenchmark("add", bench_add)->Arg(1000)->Arg(lurno::register_capacity);
    for (const lurno::kernel& k : lurno::every_kernel) {
        const std::string name = k.name;
        benchmark::RegisterBenchmark(("cpu_check/" + name).c_str(), bench_cpu_check, k)
            ->Unit(benchmark::kMicrosecond);
        auto* square = benchmark::RegisterBenchmark(("square/" + name).c_str(), bench_square, k);
        for (const std::int64_t n : {32, 128, 300, lurno::largest_square})
            square->Args({n, 0});
        for (const std::int64_t threshold : thresholds)
            square->Args({lurno::largest_square, threshold});
        square->Unit(benchmark::kMicrosecond);
        auto* term =
            benchmark::RegisterBenchmark(("write_term/" + name).c_str(), bench_write_term, k);
        term->Args({3, 0})->Args({1000, 0});
        for (const std::int64_t n : {4000, 8000, 16000, 20000, 24000, 28000, 32000, 40000})
            term->Args({n, 0});
        for (const std::int64_t threshold : thresholds)
            term->Args({lurno::max_count, threshold});
        term->Unit(benchmark::kMicrosecond);
    }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
