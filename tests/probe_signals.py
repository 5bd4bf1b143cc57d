#!/usr/bin/env python3
"""Fires signals at random moments of full runs of lurno, writing into a
regular lurno.sol, and counts the runs that leave part of a term: there
should be none. A probe, not a test: what it finds depends on timing.

    python3 tests/probe_signals.py build/lurno [--runs 300] [--dir /dev/shm]

Each run's lurno.sol ends as one of: the stale answer the probe left there
(the signal came before lurno emptied it); empty (it came before the
write); the whole term; or part of a term, which is the fault. The moments
are spread over a whole run's time from its exec on."""

import argparse
import os
import random
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)

COUNT = 47845
STALE = b"a stale answer\n"
SIGNALS = ["SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM",
           "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGRTMIN+1", "SIGRTMAX"]


def term(count):
    a, b = 1, 2
    for _ in range(count - 1):
        a, b = b, a + b
    return a


def signal_number(name):
    if "+" in name:
        base, offset = name.split("+")
        return int(getattr(signal, base)) + int(offset)
    return int(getattr(signal, name))


def defaults():
    for number in range(1, signal.NSIG):
        try:
            signal.signal(number, signal.SIG_DFL)
        except (OSError, ValueError):
            pass
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def one_run(lurno, work, delay, number):
    sol = os.path.join(work, "lurno.sol")
    with open(sol, "wb") as f:
        f.write(STALE)
    process = subprocess.Popen([lurno], cwd=work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, preexec_fn=defaults)
    started = time.perf_counter()  # lurno has been exec'd
    if delay is not None:
        while time.perf_counter() - started < delay:
            pass
        process.send_signal(number)
    process.wait()
    took = time.perf_counter() - started
    with open(sol, "rb") as f:
        return process.returncode, f.read(), took


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lurno")
    parser.add_argument("--runs", type=int, default=300, help="runs per signal")
    parser.add_argument("--dir", default="/dev/shm" if os.path.isdir("/dev/shm") else None,
                        help="where the runs' directories go (default: a tmpfs)")
    args = parser.parse_args()
    lurno = os.path.abspath(args.lurno)
    whole = str(term(COUNT)).encode() + b"\n"
    with tempfile.TemporaryDirectory(dir=args.dir) as work:
        with open(os.path.join(work, "lurno.dat"), "wb") as f:
            f.write(b"%d\n" % COUNT)
        times = []
        for _ in range(21):
            code, sol, took = one_run(lurno, work, None, 0)
            times.append(took)
            if (code, sol) != (0, whole):
                sys.exit("probe: a run without a signal went wrong")
        span = statistics.median(times)
        print(f"lurno {lurno}: a run takes {span * 1e3:.2f} ms (median of 21); "
              f"{args.runs} runs a signal, each signal at a random moment up to {1.5 * span * 1e3:.2f} ms")
        print(f"{'signal':12} {'stale':>6} {'empty':>6} {'whole':>6} {'partial':>8}")
        partial_runs = 0
        for name in SIGNALS:
            number = signal_number(name)
            tally = {"stale": 0, "empty": 0, "whole": 0, "partial": 0}
            for _ in range(args.runs):
                _, sol, _ = one_run(lurno, work, random.uniform(0, 1.5 * span), number)
                kind = {whole: "whole", b"": "empty", STALE: "stale"}.get(sol, "partial")
                tally[kind] += 1
            partial_runs += tally["partial"]
            print(f"{name:12} {tally['stale']:6} {tally['empty']:6} {tally['whole']:6} "
                  f"{tally['partial']:8}")
    print("no partial term" if partial_runs == 0 else f"{partial_runs} runs left part of a term")
    sys.exit(1 if partial_runs else 0)


if __name__ == "__main__":
    main()
