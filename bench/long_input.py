#!/usr/bin/env python3
"""Times lurno on a long lurno.dat side by side with cat reading the same
file: a gigabyte of blanks, of mixed white space or of leading zeros before
the count. Each round runs both on each file, in a shuffled order, from the
page cache; the ratios are medians of the per-round ratios.

  long_input.py build/lurno
  long_input.py build/lurno --mib 256 --rounds 11"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FILLERS = {
    "blanks": b" ",
    "white space": b" \t\r\n\v\f",
    "leading zeros": b"0",
}


class Parser(argparse.ArgumentParser):
    """Misuse ends with one line on stderr and exit status 2, not a usage dump."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} (see --help)\n")


def make(path, filler, mib):
    block = filler * ((1 << 20) // len(filler)) + filler[: (1 << 20) % len(filler)]
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(block)
        f.write(b"7\n")


def timed(command, work):
    start = time.perf_counter()
    done = subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"long_input.py: {command[0]} exited with {done.returncode}: "
                 f"{done.stderr.decode(errors='replace').strip()}")
    return elapsed


def main():
    parser = Parser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lurno", help="the lurno binary")
    parser.add_argument("--mib", type=int, default=1024, help="size of each file (default: 1024)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds, at least 1 (default: 5)")
    args = parser.parse_args()
    if args.mib < 1 or args.rounds < 1:
        parser.error("--mib and --rounds must be at least 1")
    if not (os.path.isfile(args.lurno) and os.access(args.lurno, os.X_OK)):
        parser.error(f"{args.lurno} is not an executable file")
    lurno = os.path.abspath(args.lurno)
    cat = shutil.which("cat")
    if cat is None:
        parser.error("no cat on the PATH")

    print(f"{args.mib} MiB before the count 7, {args.rounds} rounds, from the page cache")
    print(f"{'lurno.dat':<16}{'lurno s':>10}{'cat s':>10}{'lurno / cat':>14}")
    order = random.Random(args.mib)
    with tempfile.TemporaryDirectory() as top:
        for name, filler in FILLERS.items():
            work = os.path.join(top, name.replace(" ", "_"))
            os.mkdir(work)
            make(os.path.join(work, "lurno.dat"), filler, args.mib)
            runs = {"lurno": [lurno], "cat": [cat, "lurno.dat"]}
            times = {program: [] for program in runs}
            timed(runs["cat"], work)  # into the page cache
            for _ in range(args.rounds):
                for program in order.sample(list(runs), len(runs)):
                    times[program].append(timed(runs[program], work))
            with open(os.path.join(work, "lurno.sol"), "rb") as f:
                if f.read() != b"21\n":
                    sys.exit(f"long_input.py: lurno did not write t(7) for {name}")
            ratio = statistics.median(a / b for a, b in zip(times["lurno"], times["cat"]))
            print(f"{name:<16}{statistics.median(times['lurno']):>10.3f}"
                  f"{statistics.median(times['cat']):>10.3f}{ratio:>14.2f}")
            os.remove(os.path.join(work, "lurno.dat"))


if __name__ == "__main__":
    main()
