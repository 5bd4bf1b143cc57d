#!/usr/bin/env python3
"""Times full-capacity runs of lurno side by side with lurno built with the
digit-by-digit adder only and with a plain CPython loop doing the same job,
and prints the median of the per-round ratios.

Each round runs the three once, in an order that rotates from round to round,
each in its own fresh directory with the same lurno.dat; every run's
lurno.sol must be the same, or the comparison stops.

Usage: compare.py LURNO LURNO_PLAIN [--python PYTHON] [--rounds N] [--count N]"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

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


# Peak memory comes from GNU time: a child forked from this Python process
# would count Python's own pages in its peak. time's few hundred KiB still
# count, so the figure is an upper bound.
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
    done = subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command} exited with {done.returncode}")
    peak = None
    if GNU_TIME:
        with open(peak_file) as f:
            peak = int(f.read().split()[-1])
    with open(sol, "rb") as f:
        return elapsed, peak, f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("lurno")
    parser.add_argument("lurno_plain")
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--count", type=int, default=47845)
    args = parser.parse_args()

    programs = {
        "lurno": [os.path.abspath(args.lurno)],
        "plain adder": [os.path.abspath(args.lurno_plain)],
        "CPython loop": [args.python, "-c", PYTHON_LOOP],
    }
    names = list(programs)
    times = {name: [] for name in names}
    peak = {name: 0 for name in names}
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "lurno.dat"), "w") as f:
            f.write(f"{args.count}\n")
        for round_number in range(args.rounds):
            order = names[round_number % 3 :] + names[: round_number % 3]
            outputs = set()
            for name in order:
                elapsed, rss, output = timed_run(programs[name], work)
                times[name].append(elapsed)
                peak[name] = max(peak[name], rss or 0)
                outputs.add(output)
            if len(outputs) != 1:
                sys.exit("the programs wrote different terms")

    version = subprocess.run(
        [args.python, "--version"], capture_output=True, text=True
    ).stdout.strip()
    print(f"count {args.count}, {args.rounds} interleaved rounds, {version} at {args.python}")
    print(f"{'program':<14}{'median s':>10}{'best s':>10}{'peak MiB':>10}")
    for name in names:
        memory = f"{peak[name] / 1024:.2f}" if GNU_TIME else "n/a"
        print(
            f"{name:<14}{statistics.median(times[name]):>10.4f}"
            f"{min(times[name]):>10.4f}{memory:>10}"
        )
    for other in names[1:]:
        ratios = [mine / theirs for mine, theirs in zip(times["lurno"], times[other])]
        print(f"lurno / {other}: median ratio {statistics.median(ratios):.3f}")


if __name__ == "__main__":
    main()
