"""Output faults: lurno.sol that cannot be opened, a full disk, a reader
that goes away, a close that fails."""

import os
import subprocess

from harness import MAX_COUNT, Case, needs


class OutputFaults(Case):
    def test_lurno_sol_that_cannot_be_opened(self):
        def make_dir(work):
            os.remove(os.path.join(work, "lurno.sol"))
            os.mkdir(os.path.join(work, "lurno.sol"))

        def link_into_a_missing_folder(work):
            os.remove(os.path.join(work, "lurno.sol"))
            os.symlink(os.path.join("missing", "lurno.sol"), os.path.join(work, "lurno.sol"))

        for prepare, message in ((make_dir, b"cannot write lurno.sol: Is a directory"),
                                 (link_into_a_missing_folder,
                                  b"cannot write lurno.sol: No such file or directory")):
            with self.subTest(prepare.__name__):
                self.assert_refused(b"10", message, prepare)

    @staticmethod
    def sol_on_full_disk(work):
        os.remove(os.path.join(work, "lurno.sol"))
        os.symlink("/dev/full", os.path.join(work, "lurno.sol"))

    def test_full_disk(self):
        for dat in (b"3", b"%d" % MAX_COUNT):
            with self.subTest(dat=dat):
                self.assert_refused(
                    dat, b"cannot write lurno.sol: No space left on device", self.sol_on_full_disk
                )

    @needs("unconfined")
    def test_fifo_whose_reader_closes_early(self):
        # Both files are FIFOs, so that the steps come in a fixed order: the
        # reader opens lurno.sol and closes it at once, and only then does
        # lurno get its count and write.
        with self.lurno.directory(stale=False) as work:
            dat = os.path.join(work, "lurno.dat")
            sol = os.path.join(work, "lurno.sol")
            os.mkfifo(dat)
            os.mkfifo(sol)
            process = self.lurno.start(work)
            with open(dat, "wb") as count:  # once lurno has opened lurno.dat
                os.close(os.open(sol, os.O_RDONLY))  # once lurno has opened lurno.sol
                count.write(b"%d\n" % MAX_COUNT)
            stdout, stderr = process.communicate(timeout=600)
        self.assertEqual((process.returncode, stdout), (1, b""), stderr)
        self.assertEqual(stderr, b"lurno: cannot write lurno.sol: Broken pipe\n")

    @needs("unconfined")
    def test_lurno_sol_on_a_pipe_whose_reader_has_exited(self):
        with self.lurno.directory(b"10\n", stale=False) as work:
            os.symlink("/dev/stdout", os.path.join(work, "lurno.sol"))
            reader, writer = os.pipe()
            os.close(reader)
            try:
                done = subprocess.run(self.lurno.command(), cwd=work, stdout=writer,
                                      stderr=subprocess.PIPE, timeout=600)
            finally:
                os.close(writer)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr, b"lurno: cannot write lurno.sol: Broken pipe\n")

    def test_failed_close_empties_lurno_sol_before_another_run_writes(self):
        # Some file systems report a failed write only when the file is
        # closed. Alone, the run empties lurno.sol; with a second run
        # started at that moment, the second waits for the first, and its
        # whole term is what lurno.sol keeps. A failing close of the second
        # descriptor, the last, fails the run too, and it leaves lurno.sol
        # empty as every failed run does.
        message = b"lurno: cannot write lurno.sol: Input/output error\n"
        for mode, ends, sol_after in ((["close-fails"], ["exit 1"], b""),
                                      (["close-fails", "confined"], ["exit 1"], b""),
                                      (["close-fails-under-a-second-run"], ["exit 1", "exit 0"],
                                       self.lurno.answer(MAX_COUNT)),
                                      (["second-close-fails"], ["exit 1"], b"")):
            with self.subTest(mode=mode):
                said, stderr, sol = self.lurno.traced(mode, b"%d\n" % MAX_COUNT)
                self.assertEqual((said, stderr), (ends, message))
                self.assertEqual(sol, sol_after)

    def test_full_disk_on_a_refused_count(self):
        # Nothing is written for a refused count, so the count's own fault is the one reported.
        self.assert_refused(b"0", b"out of range", self.sol_on_full_disk)
