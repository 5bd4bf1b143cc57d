#!/usr/bin/env python3
"""Times whole runs of lurno builds side by side with a plain CPython loop
doing the same job (a, b = b, a + b, then str), and prints the median of the
per-round ratios of the first program to each of the others, and of each
to CPython.

Each round runs every program once, in an order that rotates from round to
round, in a fresh directory with the same lurno.dat; every run's lurno.sol
must be the same, or the comparison stops. Peak memory comes from GNU time
(/usr/bin/time) when it is installed.

  compare.py build/lurno build/lurno_portable build/lurno_plain
  compare.py build/lurno "build/bench/lurno_with avx2" --rounds 31
  compare.py build/lurno build/lurno_portable build/lurno_plain --plot speed.png"""

import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

MAX_COUNT = 47845

PYTHON_LOOP = """
import sys
sys.set_int_max_str_digits(0)
with open("lurno.dat") as f:
    n = int(f.read().split()[0])
a, b = 1, 2
for _ in range(n - 1):
    a, b = b, a + b
with open("lurno.sol", "w") as f:
    f.write(str(a) + "\\n")
"""


class Parser(argparse.ArgumentParser):
    """Misuse ends with one line on stderr and exit status 2, not a usage dump."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} (see --help)\n")


# A child forked from this Python process would count Python's own pages in
# its peak; GNU time's few hundred KiB still count, so the figure is an upper bound.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def timed_run(command, work):
    """Wall time in seconds, peak resident memory in KiB (or None), and lurno.sol."""
    sol = os.path.join(work, "lurno.sol")
    if os.path.exists(sol):
        os.remove(sol)
    peak_file = os.path.join(work, "peak")
    if GNU_TIME:
        command = [GNU_TIME, "-f", "%M", "-o", peak_file] + command
    start = time.perf_counter()
    done = subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"compare.py: {shlex.join(command)} exited with {done.returncode}: "
                 f"{done.stderr.decode(errors='replace').strip()}")
    peak = None
    if GNU_TIME:
        with open(peak_file) as f:
            peak = int(f.read().split()[-1])
    with open(sol, "rb") as f:
        return elapsed, peak, f.read()


def measure(programs, count, rounds):
    """Per program: the list of wall times and the peak memory, over interleaved rounds."""
    names = list(programs)
    times = {name: [] for name in names}
    peak = {name: 0 for name in names}
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "lurno.dat"), "w") as f:
            f.write(f"{count}\n")
        for round_number in range(rounds):
            shift = round_number % len(names)
            outputs = set()
            for name in names[shift:] + names[:shift]:
                elapsed, rss, output = timed_run(programs[name], work)
                times[name].append(elapsed)
                peak[name] = max(peak[name], rss or 0)
                outputs.add(output)
            if len(outputs) != 1:
                sys.exit(f"compare.py: the programs wrote different terms for the count {count}")
    return times, peak


def report(programs, count, rounds, python):
    times, peak = measure(programs, count, rounds)
    version = subprocess.run([python, "--version"], capture_output=True, text=True).stdout
    print(f"count {count}, {rounds} interleaved rounds, {version.strip()} at {python}")
    width = max(len(name) for name in programs) + 2
    print(f"{'program':<{width}}{'median s':>10}{'best s':>10}{'peak MiB':>10}")
    for name in programs:
        memory = f"{peak[name] / 1024:.2f}" if GNU_TIME else "n/a"
        print(f"{name:<{width}}{statistics.median(times[name]):>10.4f}"
              f"{min(times[name]):>10.4f}{memory:>10}")
    first, *others = programs
    pairs = [(first, other) for other in others]
    pairs += [(name, "CPython loop") for name in others if name != "CPython loop"]
    for mine, theirs in pairs:
        ratios = [a / b for a, b in zip(times[mine], times[theirs])]
        print(f"{mine} / {theirs}: median ratio {statistics.median(ratios):.3f}")


def plot(programs, rounds, path):
    try:
        import matplotlib
    except ImportError:
        sys.exit("compare.py: --plot needs matplotlib (Debian package python3-matplotlib); "
                 f"{sys.executable} has none")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    counts = [1000, 2000, 4000, 8000, 12000, 16000, 20000, 24000, 28000, 32000, 36000, 40000,
              44000, MAX_COUNT]
    medians = {name: [] for name in programs}
    for count in counts:
        times, _ = measure(programs, count, rounds)
        for name in programs:
            medians[name].append(statistics.median(times[name]) * 1000)
        print(f"count {count}: " + ", ".join(f"{n} {medians[n][-1]:.1f} ms" for n in programs))
    figure, axes = plt.subplots(figsize=(8, 5))
    for name in programs:
        axes.plot(counts, medians[name], marker="o", label=name)
    axes.set_yscale("log")
    axes.set_xlabel("count n (t(n) has about 0.209 n digits)")
    axes.set_ylabel("whole run, median ms (log scale)")
    axes.set_title(f"lurno: time of a whole run against the count ({rounds} rounds a point)")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    print(f"wrote {path}")


def main():
    parser = Parser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="+", metavar="PROGRAM",
                        help="a lurno binary, or a command line in quotes; the first is "
                             "compared with each of the others and with CPython")
    parser.add_argument("--python", default=sys.executable,
                        help="the Python that runs the CPython loop (default: this one)")
    parser.add_argument("--rounds", type=int, default=21,
                        help="interleaved rounds, at least 1 (default: 21)")
    parser.add_argument("--count", type=int, default=MAX_COUNT,
                        help=f"the count in lurno.dat, 1 to {MAX_COUNT} (default: {MAX_COUNT})")
    parser.add_argument("--plot", metavar="PNG",
                        help="instead, time counts from 1,000 to 47845 and plot them to this file")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")
    if not 1 <= args.count <= MAX_COUNT:
        parser.error(f"--count must be from 1 to {MAX_COUNT}")

    programs = {}
    for text in args.programs:
        command = shlex.split(text)
        if not command or not (os.path.isfile(command[0]) and os.access(command[0], os.X_OK)):
            parser.error(f"{text!r} is not an executable file")
        command[0] = os.path.abspath(command[0])
        programs[" ".join([os.path.basename(command[0])] + command[1:])] = command
    if not (os.path.isfile(args.python) and os.access(args.python, os.X_OK)):
        parser.error(f"--python {args.python} is not an executable file")
    programs["CPython loop"] = [args.python, "-c", PYTHON_LOOP]

    if args.plot:
        plot(programs, args.rounds, args.plot)
    else:
        report(programs, args.count, args.rounds, args.python)


if __name__ == "__main__":
    main()
