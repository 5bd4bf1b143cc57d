#!/usr/bin/env python3
"""Times whole runs of lurno builds side by side with references: the
floor, a small C program that only starts, reads lurno.dat and writes a
line (bench/floor.c); the I/O limit, the floor writing t(47845) from memory
(bench/floor.c built as io_limit); and a plain CPython loop doing lurno's
job (a, b = b, a + b, then str). For each count it prints every program's median time,
peak memory, and the medians of its per-round ratios to the floor and to
CPython.

Each program runs from a copy of its binary, all made alike (see main).
Each round runs every program once, in an order shuffled anew each round
(a program that always ran right after CPython would pay for its exit), in
a fresh directory with the same lurno.dat; every run's lurno.sol but the
floor's (and the I/O limit's below 47845) must be the same, or the
comparison stops. Each count is timed in the two cases a user meets (--cases):
a judge's fresh directory, no lurno.sol before the run, and a batch that
overwrites an earlier answer of the same length; each prints its own table.
The first line says which file system the runs' directory is on (under
TMPDIR): ext4 writes out, at its last close, a file emptied to nothing
while it was open, and tmpfs does not. Beside the time
it reports each run's minor page faults (getrusage of the children): on a
virtual machine the first touch of a page costs several microseconds. Peak
memory comes from GNU time (/usr/bin/time, Debian package time) when it is
installed.

  compare.py build/lurno "build/lurno_with portable" --floor build/bench/floor
  compare.py build/lurno --floor build/bench/floor --io-limit build/bench/io_limit
  compare.py build/lurno --floor build/bench/floor --musl-floor build/bench/floor_musl \
      --bare-floor build/bench/floor_bare --counts 3 1000 47845 --perf-runs 200
  compare.py build/lurno "build/lurno_with portable" --counts 3 1000 47845 --rounds 31
  compare.py build/lurno "build/lurno_with portable" --floor build/bench/floor --plot speed.png

With --plot it times a range of counts, prints the same table for each, and
draws every program against the count, the CPU and the date named on the
plot: a table and a plot from one run."""

import argparse
import datetime
import os
import random
import re
import resource
import shlex
import shutil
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


# GNU time measures peak memory in runs of their own, outside the timed
# rounds: a child forked from this Python process would count Python's own
# pages, and the wrapper would add its own start to every time. Its few
# hundred KiB still count, so the figure is an upper bound.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


# With --perf-runs, each timing is the mean of that many runs under perf
# stat, which starts them from a small C process rather than from this
# Python one: far steadier on a shared machine.
PERF_RUNS = 0
PERF_ELAPSED = re.compile(r"([\d.]+) \+- [\d.]+ seconds time elapsed")
PERF_FAULTS = re.compile(r"([\d,]+)\s+page-faults")


def perf_run(command, work, before):
    """Mean wall time in seconds and page faults of PERF_RUNS runs, each after
    the shell command before; a failed run stops it all."""
    done = subprocess.run(["perf", "stat", "-r", str(PERF_RUNS), "-e", "page-faults",
                           "--pre", before] + command,
                          cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed, faults = PERF_ELAPSED.search(done.stderr), PERF_FAULTS.search(done.stderr)
    if done.returncode != 0 or not elapsed or not faults:
        sys.exit(f"compare.py: perf stat {shlex.join(command)} failed: {done.stderr.strip()}")
    return float(elapsed.group(1)), int(faults.group(1).replace(",", ""))


# The two cases a user meets: a judge's fresh directory, where no lurno.sol
# is there before the run, and a batch whose run overwrites the answer an
# earlier run left, of the same length (the term itself).
FRESH = "fresh"
EARLIER = "earlier"
CASE_TITLES = {FRESH: "a fresh directory: no lurno.sol before each run",
               EARLIER: "an earlier answer of the same length in lurno.sol before each run"}


def lay_out(work, case):
    """Makes lurno.sol as the case has it before a run."""
    sol = os.path.join(work, "lurno.sol")
    if case == FRESH:
        if os.path.exists(sol):
            os.remove(sol)
    else:
        shutil.copyfile(os.path.join(work, "earlier"), sol)


def timed_run(command, work, case):
    """Wall time in seconds, minor page faults and lurno.sol."""
    sol = os.path.join(work, "lurno.sol")
    lay_out(work, case)
    if PERF_RUNS:
        before = "rm -f lurno.sol" if case == FRESH else "cp earlier lurno.sol"
        elapsed, faults = perf_run(command, work, before)
        with open(sol, "rb") as f:
            return elapsed, faults, f.read()
    faults_before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_minflt
    start = time.perf_counter()
    done = subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    faults = resource.getrusage(resource.RUSAGE_CHILDREN).ru_minflt - faults_before
    if done.returncode != 0:
        sys.exit(f"compare.py: {shlex.join(command)} exited with {done.returncode}: "
                 f"{done.stderr.decode(errors='replace').strip()}")
    with open(sol, "rb") as f:
        return elapsed, faults, f.read()


def peak_memory(command, work):
    """Peak resident memory of one run in KiB, or None without GNU time."""
    if not GNU_TIME:
        return None
    peak_file = os.path.join(work, "peak")
    subprocess.run([GNU_TIME, "-f", "%M", "-o", peak_file] + command, cwd=work,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(peak_file) as f:
        return int(f.read().split()[-1])


FLOOR = "floor"
MUSL_FLOOR = "musl floor"
BARE_FLOOR = "bare floor"
FLOORS = (FLOOR, MUSL_FLOOR, BARE_FLOOR)  # their lurno.sol holds the count, not a term
IO_LIMITS = ("I/O limit", "musl I/O limit", "bare I/O limit")  # t(47845), whatever the count
CPYTHON = "CPython loop"


def cpu_name():
    """The CPU as /proc/cpuinfo names it, with its family and model numbers."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        return "an unknown CPU"
    name = fields.get("model name", "an unknown CPU")
    if "cpu family" in fields and "model" in fields:
        name += f" (family {fields['cpu family']}, model {fields['model']})"
    return name


def file_system(path):
    """The type of the file system that holds path, as /proc/self/mounts names it."""
    try:
        with open("/proc/self/mounts") as f:
            mounts = [line.split() for line in f]
    except OSError:
        return "unknown (no /proc/self/mounts)"
    path = os.path.realpath(path)
    best = ("", "unknown")
    for fields in mounts:
        point = fields[1].replace("\\040", " ")
        inside = path == point or path.startswith(point.rstrip("/") + "/")
        if inside and len(point) >= len(best[0]):
            best = (point, fields[2])
    return best[1]


def measure(programs, count, rounds, case):
    """Per program: the lists of wall times and of minor page faults, and the
    peak memory, over interleaved rounds."""
    names = list(programs)
    times = {name: [] for name in names}
    faults = {name: [] for name in names}
    peak = {name: 0 for name in names}
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "lurno.dat"), "w") as f:
            f.write(f"{count}\n")
        # The earlier answer: the term, as the first program writes it.
        first = programs[names[0]]
        lay_out(work, FRESH)
        subprocess.run(first, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.path.exists(os.path.join(work, "lurno.sol")):
            os.rename(os.path.join(work, "lurno.sol"), os.path.join(work, "earlier"))
        else:
            with open(os.path.join(work, "earlier"), "w") as f:
                f.write(f"{count}\n")
        order = random.Random(count)
        for _ in range(rounds):
            order.shuffle(names)
            outputs = set()
            for name in names:
                elapsed, page_faults, output = timed_run(programs[name], work, case)
                times[name].append(elapsed)
                faults[name].append(page_faults)
                # A floor writes the count, an I/O limit always t(47845).
                if name not in FLOORS and (name not in IO_LIMITS or count == MAX_COUNT):
                    outputs.add(output)
            if len(outputs) != 1:
                sys.exit(f"compare.py: the programs wrote different terms for the count {count}")
        for name in names:
            peak[name] = peak_memory(programs[name], work) or 0
    return times, faults, peak


def median_ratio(times, mine, theirs):
    return statistics.median(a / b for a, b in zip(times[mine], times[theirs]))


def report(programs, count, rounds, case=FRESH):
    """Times the programs at one count and prints the table. Returns the median times."""
    times, faults, peak = measure(programs, count, rounds, case)
    width = max(len(name) for name in programs) + 2
    references = [name for name in FLOORS + IO_LIMITS + (CPYTHON,) if name in programs]
    method = f" of {PERF_RUNS} runs each under perf stat" if PERF_RUNS else ""
    print(f"count {count}, {CASE_TITLES[case]}, {rounds} interleaved rounds{method}")
    print(f"{'program':<{width}}{'median ms':>10}{'best ms':>10}{'faults':>8}{'peak MiB':>10}"
          + "".join(f"{'/ ' + name:>18}" for name in references))
    for name in programs:
        memory = f"{peak[name] / 1024:.2f}" if GNU_TIME else "n/a"
        ratios = "".join(f"{median_ratio(times, name, ref):>18.3f}" for ref in references)
        print(f"{name:<{width}}{statistics.median(times[name]) * 1000:>10.2f}"
              f"{min(times[name]) * 1000:>10.2f}{statistics.median(faults[name]):>8.0f}"
              f"{memory:>10}{ratios}")
    print()
    return {name: statistics.median(times[name]) * 1000 for name in programs}


def plot(programs, rounds, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FuncFormatter

    counts = [3, 1000, 4000, 8000, 12000, 16000, 20000, 24000, 28000, 32000, 36000, 40000,
              44000, MAX_COUNT]
    medians = {name: [] for name in programs}
    for count in counts:
        for name, median in report(programs, count, rounds).items():
            medians[name].append(median)
    figure, axes = plt.subplots(figsize=(9, 5.5))
    for name in programs:
        style = {"linestyle": "--", "color": "gray"} if name in FLOORS else {}
        axes.plot(counts, medians[name], marker="o", markersize=4, label=name, **style)
    axes.set_yscale("log")
    axes.set_yticks([1, 2, 3, 5, 10, 20, 30, 50, 100, 200, 300, 500, 1000])
    axes.yaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
    axes.set_ylim(bottom=min(min(m) for m in medians.values()) * 0.8)
    axes.set_xticks([0, 10000, 20000, 30000, 40000, MAX_COUNT])
    axes.xaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:,.0f}"))
    axes.set_xlabel("count n (t(n) has about 0.209 n digits)")
    axes.set_ylabel("whole run, median ms (log scale)")
    axes.set_title(f"lurno, a whole run against the count: {rounds} rounds a point\n"
                   f"{cpu_name()}, {datetime.date.today().isoformat()}")
    axes.grid(True, which="major", alpha=0.3)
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
    parser.add_argument("--no-cpython", action="store_true",
                        help="leave the CPython loop out: with --perf-runs it takes most of the time")
    parser.add_argument("--rounds", type=int, default=21,
                        help="interleaved rounds, at least 1 (default: 21)")
    parser.add_argument("--counts", type=int, nargs="+", default=[3, 1000, MAX_COUNT],
                        metavar="N", help=f"the counts to time, 1 to {MAX_COUNT} "
                                          f"(default: 3 1000 {MAX_COUNT})")
    parser.add_argument("--floor", metavar="PROGRAM",
                        help="the floor: a program that starts, reads lurno.dat and writes a "
                             "line, such as build/bench/floor; its lurno.sol is not checked")
    parser.add_argument("--io-limit", metavar="PROGRAM",
                        help="the I/O limit: the floor writing t(47845) from memory, such as "
                             "build/bench/io_limit; its lurno.sol is checked at 47845 only")
    parser.add_argument("--musl-floor", metavar="PROGRAM",
                        help="the floor on musl with open, read, write and close alone "
                             "(build/bench/floor_musl)")
    parser.add_argument("--musl-io-limit", metavar="PROGRAM",
                        help="the same writing t(47845) (build/bench/io_limit_musl)")
    parser.add_argument("--bare-floor", metavar="PROGRAM",
                        help="the floor with no C library, the limit (build/bench/floor_bare)")
    parser.add_argument("--bare-io-limit", metavar="PROGRAM",
                        help="the same writing t(47845) (build/bench/io_limit_bare)")
    parser.add_argument("--perf-runs", type=int, default=0, metavar="N",
                        help="time each program as the mean of N runs under perf stat (Debian "
                             "package linux-perf), a round being N runs of each")
    parser.add_argument("--cases", nargs="+", choices=[FRESH, EARLIER], default=[FRESH, EARLIER],
                        help="before each run, no lurno.sol (fresh) or one holding the term "
                             "(earlier); default: both, each its own table")
    parser.add_argument("--plot", metavar="PNG",
                        help="instead, time counts from 3 to 47845 and plot them to this file")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")
    if args.perf_runs < 0 or (args.perf_runs and not shutil.which("perf")):
        parser.error("--perf-runs needs a count of at least 1, and perf (Debian package linux-perf)")
    global PERF_RUNS
    PERF_RUNS = args.perf_runs
    if not all(1 <= count <= MAX_COUNT for count in args.counts):
        parser.error(f"--counts must be from 1 to {MAX_COUNT}")

    programs = {}
    references = {args.floor: FLOOR, args.musl_floor: MUSL_FLOOR, args.bare_floor: BARE_FLOOR,
                  args.io_limit: IO_LIMITS[0], args.musl_io_limit: IO_LIMITS[1],
                  args.bare_io_limit: IO_LIMITS[2]}
    for text in args.programs + [text for text in references if text]:
        command = shlex.split(text)
        if not command or not (os.path.isfile(command[0]) and os.access(command[0], os.X_OK)):
            parser.error(f"{text!r} is not an executable file")
        command[0] = os.path.abspath(command[0])
        name = " ".join([os.path.basename(command[0])] + command[1:])
        if name in programs:  # two builds of one program: named as given
            name = text
        programs[references.get(text, name)] = command
    if not (os.path.isfile(args.python) and os.access(args.python, os.X_OK)):
        parser.error(f"--python {args.python} is not an executable file")
    if not args.no_cpython:
        programs[CPYTHON] = [args.python, "-c", PYTHON_LOOP]

    if args.plot:
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            parser.error(f"--plot needs matplotlib (Debian package python3-matplotlib); "
                         f"{sys.executable} has none")
    version = subprocess.run([args.python, "--version"], capture_output=True, text=True).stdout
    print(f"{cpu_name()}, {datetime.date.today().isoformat()}; CPython loop: "
          f"{version.strip()} at {args.python}")
    print(f"runs in {tempfile.gettempdir()}, on {file_system(tempfile.gettempdir())} "
          f"(TMPDIR sets where)\n")
    # Every program runs from a copy made here, one file written in one go:
    # the page cache keeps a file that a linker wrote piece by piece in
    # smaller pieces, and a run of it then takes more page faults (one
    # more, and 5 to 10 % of a run at count 3, on the machine of
    # docs/speed.md), which would be laid to the program's charge.
    with tempfile.TemporaryDirectory() as copies:
        for index, (name, command) in enumerate(programs.items()):
            if name != CPYTHON:
                copy = os.path.join(copies, str(index), os.path.basename(command[0]))
                os.mkdir(os.path.dirname(copy))
                shutil.copy2(command[0], copy)
                command[0] = copy
        if args.plot:
            plot(programs, args.rounds, args.plot)
        else:
            for case in args.cases:
                for count in args.counts:
                    report(programs, count, args.rounds, case)


if __name__ == "__main__":
    main()
