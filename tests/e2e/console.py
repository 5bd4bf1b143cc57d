"""Console: the Windows build's Ctrl-C."""

import os
import signal
import time

from harness import Case, needs


class Console(Case):
    """Windows under wine, which turns its own SIGINT into the console's
    Ctrl-C event for the program it runs."""

    @needs("wine")
    def test_ctrl_c_while_reading_never_ends_with_status_0(self):
        # lurno.exe reads a FIFO that has a writer but no bytes yet, so that
        # it waits in its read, past emptying lurno.sol, when Ctrl-C comes.
        for attempt in range(5):
            with self.subTest(attempt=attempt), self.lurno.directory() as work:
                dat = os.path.join(work, "lurno.dat")
                sol = os.path.join(work, "lurno.sol")
                os.mkfifo(dat)
                writer = os.open(dat, os.O_RDWR | os.O_NONBLOCK)
                try:
                    process = self.lurno.start(work)
                    deadline = time.monotonic() + 60
                    while os.path.getsize(sol) != 0 and time.monotonic() < deadline:
                        time.sleep(0.01)
                    time.sleep(0.2)
                    process.send_signal(signal.SIGINT)
                    stdout, stderr = process.communicate(timeout=60)
                finally:
                    os.close(writer)
                # STATUS_CONTROL_C_EXIT, 0xC000013A, of which a POSIX status keeps 0x3A.
                self.assertEqual((process.returncode, stdout, stderr), (0x3A, b"", b""))
                with open(sol, "rb") as f:
                    self.assertEqual(f.read(), b"")
