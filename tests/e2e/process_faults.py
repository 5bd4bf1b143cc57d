"""Process faults: a small stack, a small address space, and a signal to
end in the middle of writing the term."""

import contextlib
import os
import signal
import time

from harness import MAX_COUNT, STALE, Case, default_signals, fixed_stack_placement, needs


class ProcessFaults(Case):
    def test_small_stack(self):
        outcome = self.lurno.run(b"%d\n" % MAX_COUNT, shell='ulimit -s 64; exec "$@"')
        self.assertEqual((outcome.status, outcome.stdout, outcome.stderr), (0, b"", b""))
        self.assertEqual(outcome.sol, self.lurno.answer(MAX_COUNT))

    @needs("alone")
    def test_a_small_stack_at_its_worst_placement(self):
        # With an ordinary environment of about 1.5 KB: every run gives the
        # term, or one line and status 1, never a crash, wherever the kernel
        # puts the stack. Below the arguments and the environment, x86-64
        # Linux moves the first stack pointer down by up to 8 KiB at random,
        # out of the limit. So the runs are made with that randomness off
        # and 8 KiB more of environment in its place: each run is the worst
        # placement, the same every time. A run at count 47845 takes about
        # 2 KiB of stack below its start when optimized, and about 6.5 KiB
        # in a Debug build (6.0 on musl, 6.3 on glibc), whose frames are
        # larger: at the worst placement 16 KiB leaves an optimized run
        # 4 KiB to spare and a Debug run on glibc 170 bytes short, so a
        # Debug build gets 20 KiB.
        limit = 20 if self.lurno.debug else 16
        environment = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": "/root", "LANG": "C.UTF-8",
                       "TERM": "xterm-256color", "SHELL": "/bin/bash", "USER": "root",
                       "LS_COLORS": "rs=0:di=01;34:ln=01;36:" * 50}
        fixed = fixed_stack_placement()
        if fixed:
            environment["WORST_STACK_PLACEMENT"] = "x" * 8192
            attempts = 1  # each run is the same
        else:
            attempts = 20  # random placements, each within what the limit holds
        for dat, status in ((None, 1), (b"0\n", 1), (b"%d\n" % MAX_COUNT, 0)):
            for attempt in range(attempts):
                with self.subTest(dat=dat, attempt=attempt):
                    done = self.lurno.run(dat, shell=f'ulimit -s {limit}; exec "$@"',
                                          env=environment, preexec_fn=fixed)
                    sol = done.sol
                    self.assertEqual((done.status, done.stdout), (status, b""), done.stderr)
                    if status == 0:
                        self.assertEqual((done.stderr, sol), (b"", self.lurno.answer(MAX_COUNT)))
                    else:
                        self.assertEqual((done.stderr.count(b"\n"), sol), (1, b""), done.stderr)
                        self.assertTrue(done.stderr.startswith(b"lurno: "), done.stderr)

    @needs("alone")
    def test_small_address_space(self):
        # Below some limit lurno cannot be loaded at all: the dynamic loader
        # says so, or the kernel kills a static binary in exec, and lurno.sol
        # is left as it was. Just above it, where lurno starts but memory is
        # scarce, every run must still be lurno's own: the term, or status 1
        # with its message and lurno.sol empty.
        def limited(limit, dat):
            return self.lurno.run(dat, shell=f'ulimit -v {limit}; exec "$@"').console()

        good = b"%d\n" % MAX_COUNT
        low, high = 64, 1 << 20  # KiB; the lowest limit at which a good run succeeds
        self.assertEqual(limited(high, good)[0], 0)
        while high - low > 4:
            middle = (low + high) // 2
            low, high = (low, middle) if limited(middle, good)[0] == 0 else (middle, high)
        for limit in range(max(64, high - 1024), high + 256, 4):
            for dat in (good, b"0\n"):
                with self.subTest(limit=limit, dat=dat):
                    code, stdout, stderr, sol = limited(limit, dat)
                    if sol == STALE:  # never started
                        self.assertNotEqual(code, 0, stderr)
                        self.assertFalse(stderr.startswith(b"lurno:"), stderr)
                    elif code == 0:
                        self.assertEqual((stdout, stderr, sol),
                                         (b"", b"", self.lurno.answer(MAX_COUNT)))
                    else:
                        self.assertEqual((code, stdout, sol), (1, b"", b""), stderr)
                        self.assertTrue(stderr.startswith(b"lurno: "), stderr)
                        self.assertEqual(stderr.count(b"\n"), 1, stderr)

    def test_every_signal_in_the_write_to_a_regular_file_waits_for_the_whole_term(self):
        # Sent as lurno enters its write: the signal must wait, blocked, and
        # end lurno only once lurno.sol holds the whole term.
        signals = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                   signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
                   signal.SIGXCPU, signal.SIGRTMIN + 1, signal.SIGRTMAX]
        for signum in signals:
            with self.subTest(signal=signum):
                said, stderr, sol = self.lurno.traced(["signal", str(int(signum))],
                                                      b"%d\n" % MAX_COUNT)
                self.assertEqual(said, ["held", f"signal {int(signum)}"], stderr)
                self.assertEqual(sol, self.lurno.answer(MAX_COUNT))

    def test_signal_ends_a_write_blocked_on_a_full_fifo(self):
        # lurno.sol is a FIFO whose reader reads nothing and whose pipe the
        # test has filled: lurno's write blocks, and SIGTERM must end it at
        # once, as it ends cat. What a stream's reader took cannot be taken
        # back, so there is nothing to wait for.
        with self.lurno.directory(b"%d\n" % MAX_COUNT, stale=False) as work:
            sol = os.path.join(work, "lurno.sol")
            os.mkfifo(sol)
            reader = os.open(sol, os.O_RDONLY | os.O_NONBLOCK)
            filler = os.open(sol, os.O_WRONLY | os.O_NONBLOCK)
            try:
                with contextlib.suppress(BlockingIOError):
                    while True:
                        os.write(filler, b"x" * 4096)
                process = self.lurno.start(work, preexec_fn=default_signals)
                # Where the kernel shows lurno waiting: pipe_write, or anon_pipe_write
                # in newer kernels.
                waits_in = ""
                deadline = time.monotonic() + 60
                while not waits_in.endswith("pipe_write") and process.poll() is None \
                        and time.monotonic() < deadline:
                    time.sleep(0.001)
                    with open(f"/proc/{process.pid}/wchan") as f:
                        waits_in = f.read()
                self.assertIsNone(process.poll(), "lurno ended before its write blocked")
                self.assertTrue(waits_in.endswith("pipe_write"), waits_in)
                sent = time.monotonic()
                process.send_signal(signal.SIGTERM)
                stdout, stderr = process.communicate(timeout=60)
                ended = time.monotonic() - sent
            finally:
                os.close(filler)
                os.close(reader)
            self.assertEqual((process.returncode, stdout, stderr), (-signal.SIGTERM, b"", b""))
            self.assertLess(ended, 1.0)
