#!/usr/bin/env python3
"""How often two confined runs that share one lurno.sol leave it mixed.

A judge runs many programs at once, each confined (here by tests/confine's
seccomp filter with the judge's list), each with its own lurno.dat and one
lurno.sol shared among them. Two directories whose lurno.sol is one file,
through a hard link, stand for that. Each pair starts a run on the largest
count in the one and, after a random pause no longer than such a run takes,
a run on count 3 in the other; lurno.sol then holds one whole answer, or a
mixed one: the short term over the start of the long.

The short run's lurno.dat comes in two forms: "3" alone, and 3 after 4 MiB
of blanks, which it takes most of a millisecond to read. A
run that empties lurno.sol before it reads and writes after is exposed to
the other run's write for that long, on any machine; a run that keeps no
such window shows no difference between the two.

    mixed_answers.py LURNO CONFINE [--pairs 1000]

prints, for each form, how many pairs of how many left lurno.sol mixed."""

import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)  # the long term has 9,999 digits

LONG, SHORT = 47845, 3


def terms():
    a, b = 1, 2  # t(1), t(2)
    found = {}
    for n in range(1, LONG + 1):
        if n in (LONG, SHORT):
            found[n] = b"%d\n" % a
        a, b = b, a + b
    return found


def start(command, work):
    return subprocess.Popen(command, cwd=work, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)


def pair(commands, works, pause):
    """Whether one pair left lurno.sol mixed; raises on a failed run."""
    with open(os.path.join(works[0], "lurno.sol"), "wb") as f:
        f.write(b"an earlier answer\n")
    first = start(commands[0], works[0])
    until = time.perf_counter() + pause
    while time.perf_counter() < until:
        pass
    second = start(commands[1], works[1])
    for process in (first, second):
        _, stderr = process.communicate(timeout=60)
        if process.returncode != 0:
            raise RuntimeError(f"a run failed: {process.returncode} {stderr!r}")
    with open(os.path.join(works[0], "lurno.sol"), "rb") as f:
        return f.read()


BLANKS = b" " * (4 << 20)


def shared_directories(root, short_dat):
    """Two directories, counts LONG and SHORT (lurno.dat short_dat), lurno.sol one file."""
    works = [os.path.join(root, name) for name in ("long", "short")]
    for work, dat in zip(works, (b"%d\n" % LONG, short_dat)):
        os.mkdir(work)
        with open(os.path.join(work, "lurno.dat"), "wb") as f:
            f.write(dat)
    open(os.path.join(works[0], "lurno.sol"), "wb").close()
    os.link(os.path.join(works[0], "lurno.sol"), os.path.join(works[1], "lurno.sol"))
    return works


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lurno")
    parser.add_argument("confine")
    parser.add_argument("--pairs", type=int, default=1000)
    args = parser.parse_args()
    command = [os.path.abspath(args.confine), "--calls", "judge", "--default", "kill", "--",
               os.path.abspath(args.lurno)]
    whole = set(terms().values())
    for form, short_dat in (("3", b"3\n"), ("3 after 4 MiB of blanks", BLANKS + b"3\n")):
        with tempfile.TemporaryDirectory() as root:
            works = shared_directories(root, short_dat)
            # How long a run on the long count takes, start to end, as this
            # machine starts it: the pauses spread over all of it.
            began = time.perf_counter()
            for _ in range(20):
                start(command, works[0]).communicate(timeout=60)
            longest = (time.perf_counter() - began) / 20
            mixed = 0
            for _ in range(args.pairs):
                if pair((command, command), works, random.uniform(0, longest)) not in whole:
                    mixed += 1
        print(f"{args.lurno}, lurno.dat {form}: {mixed} mixed answers in {args.pairs} pairs "
              f"({1000 * mixed / args.pairs:.1f} in 1,000); a run on {LONG} takes "
              f"{1000 * longest:.2f} ms here")


if __name__ == "__main__":
    main()
