"""Faults a hostile caller can set up around the files: lurno.sol and
lurno.dat as one file, closed standard streams, a file size limit with
SIGXFSZ at its default, and runs that share a directory."""

import fcntl
import os
import shutil
import signal
import stat
import subprocess
import time

from harness import MAX_COUNT, STALE, Case, needs, read, write

GOOD = b"%d\n" % MAX_COUNT


class Files(Case):
    def test_whatever_lurno_sol_held_before_ends_as_the_whole_term(self):
        # An empty lurno.sol is left as it is until the write, one of the
        # term's length or longer is emptied first: each ends as the term.
        term = self.lurno.answer(1000)
        for before in (None, b"", b"7" * len(term), b"7" * (len(term) - 1), STALE * 9):
            def lay(work, before=before):
                os.remove(os.path.join(work, "lurno.sol"))
                if before is not None:
                    write(work, "lurno.sol", before)

            with self.subTest(before=None if before is None else len(before)):
                self.assertEqual(self.lurno.run(b"1000", prepare=lay).console(),
                                 (0, b"", b"", term))

    def test_same_file_is_refused_and_left_alone(self):
        def sol_symlink(work):
            os.symlink("lurno.dat", os.path.join(work, "lurno.sol"))

        def sol_hard_link(work):
            os.link(os.path.join(work, "lurno.dat"), os.path.join(work, "lurno.sol"))

        def dat_symlink(work):
            os.rename(os.path.join(work, "lurno.dat"), os.path.join(work, "lurno.sol"))
            os.symlink("lurno.sol", os.path.join(work, "lurno.dat"))

        def dat_symlink_by_path(work):
            os.rename(os.path.join(work, "lurno.dat"), os.path.join(work, "lurno.sol"))
            os.symlink(os.path.join(work, ".", "lurno.sol"), os.path.join(work, "lurno.dat"))

        for link in (sol_symlink, sol_hard_link, dat_symlink, dat_symlink_by_path):
            with self.subTest(link=link.__name__):
                outcome = self.lurno.run(b"10\n", stale=False, prepare=link)
                self.assertEqual((outcome.status, outcome.stdout), (1, b""))
                self.assert_one_line(outcome.stderr, b"lurno.dat and lurno.sol are the same file")
                self.assertEqual((outcome.dat, outcome.sol), (b"10\n", b"10\n"))

    @needs("root")
    def test_same_file_that_lurno_cannot_read(self):
        # lurno.dat is write-only to the user who runs lurno and owns it, so
        # that lurno cannot open it for reading; lurno.sol is a link to it.
        nobody = 65534
        for kind in ("symbolic", "hard"):
            with self.subTest(link=kind), self.lurno.directory(b"10\n", stale=False) as work:
                dat = os.path.join(work, "lurno.dat")
                lurno = os.path.join(work, "lurno")  # where that user can run it
                shutil.copy(self.lurno.binary, lurno)
                for path in (work, dat):
                    os.chown(path, nobody, nobody)
                os.chmod(dat, stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH)  # mode 222
                if kind == "symbolic":
                    os.symlink("lurno.dat", os.path.join(work, "lurno.sol"))
                else:
                    os.link(dat, os.path.join(work, "lurno.sol"))
                done = subprocess.run(self.lurno.command(program=lurno), cwd=work,
                                      capture_output=True, timeout=600, user=nobody,
                                      group=nobody, extra_groups=[])
                self.assertEqual((done.returncode, done.stdout), (1, b""), done.stderr)
                self.assert_one_line(done.stderr, b"lurno.dat and lurno.sol are the same file")
                self.assertEqual(read(work, "lurno.dat"), b"10\n")

    def test_dangling_link_to_a_missing_lurno_dat(self):
        def link(work):
            os.symlink("lurno.dat", os.path.join(work, "lurno.sol"))

        outcome = self.lurno.run(None, stale=False, prepare=link)
        self.assertEqual((outcome.status, outcome.stdout, outcome.sol, outcome.dat),
                         (1, b"", None, None))
        self.assert_one_line(outcome.stderr, b"cannot open lurno.dat: No such file or directory")
        self.assertEqual(list(outcome.files), ["lurno.sol"])
        self.assertEqual(outcome.links, {"lurno.sol": "lurno.dat"})

    def test_closed_standard_streams(self):
        # With standard error closed the message cannot be seen, but it must not
        # land in lurno.sol either.
        # Without a lurno.dat, lurno.sol is the first file lurno opens: the
        # one to take the place of a closed stream left unfilled.
        closings = ["<&-", ">&-", "2>&-", ">&- 2>&-", "<&- >&- 2>&-"]
        rows = ((b"0\n", 1, b"", b"out of range"), (b"10\n", 0, b"89\n", None),
                (None, 1, b"", b"cannot open lurno.dat: No such file or directory"))
        for closing in closings:
            for dat, status, answer, message in rows:
                with self.subTest(closing=closing, dat=dat):
                    outcome = self.lurno.run(dat, shell=f'exec "$@" {closing}')
                    self.assertEqual((outcome.status, outcome.sol, outcome.dat),
                                     (status, answer, dat))
                    self.assertEqual(outcome.stdout, b"")
                    if "2>&-" in closing or status == 0:
                        self.assertEqual(outcome.stderr, b"")
                    else:
                        self.assert_one_line(outcome.stderr, message)

    @needs("mount_namespace")
    def test_no_dev_null_with_standard_error_closed(self):
        # As in a bare chroot: the closed descriptor 2 cannot be reopened on
        # /dev/null, and the message about the missing lurno.dat must still
        # not land in lurno.sol.
        outcome = self.lurno.run(
            None, shell='unshare -m sh -c \'mount -t tmpfs none /dev && exec "$@" 2>&-\' sh "$@"')
        self.assertEqual(outcome.console() + (outcome.dat,), (1, b"", b"", b"", None))

    def test_file_size_limit_under_each_shell(self):
        # ulimit -f 4 stops the 9,999-digit term after 4 KiB, SIGXFSZ left at its default.
        for shell in ("sh", "bash"):
            with self.subTest(shell=shell):
                outcome = self.lurno.run(GOOD, stale=False, shell='ulimit -f 4; exec "$@"',
                                         shell_program=shell)
                self.assertEqual((outcome.status, outcome.stdout, outcome.sol, outcome.dat),
                                 (1, b"", b"", GOOD))
                self.assert_one_line(outcome.stderr, b"cannot write lurno.sol: File too large")

    def test_file_size_limit_spares_a_fifo(self):
        # The limit holds for regular files alone: into a FIFO the whole
        # term goes, however low it is.
        with self.lurno.directory(GOOD, stale=False) as work:
            os.mkfifo(os.path.join(work, "lurno.sol"))
            process = self.lurno.start(work, shell='ulimit -f 4; exec "$@"')
            with open(os.path.join(work, "lurno.sol"), "rb") as fifo:
                received = fifo.read()
            stdout, stderr = process.communicate(timeout=600)
        self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
        self.assertEqual(received, self.lurno.answer(MAX_COUNT))

    def test_fifo_reader_gets_the_whole_term_after_a_stop_mid_write(self):
        # Into a FIFO of one page, the term's write blocks part way; a stop
        # and a continue then end that write short, and the rest must follow
        # from where it stopped, not the term again from its start. lurno.dat
        # is a FIFO too, so that the count comes only once the pipe is small.
        if not hasattr(fcntl, "F_SETPIPE_SZ"):
            self.skipTest("no F_SETPIPE_SZ")
        with self.lurno.directory(None, stale=False) as work:
            for name in ("lurno.dat", "lurno.sol"):
                os.mkfifo(os.path.join(work, name))
            process = self.lurno.start(work)
            with open(os.path.join(work, "lurno.dat"), "wb") as dat, \
                    open(os.path.join(work, "lurno.sol"), "rb", buffering=0) as fifo:
                fcntl.fcntl(fifo, fcntl.F_SETPIPE_SZ, 4096)
                dat.write(GOOD)
                dat.close()
                time.sleep(0.2)  # the pipe full, the write blocked
                process.send_signal(signal.SIGSTOP)
                time.sleep(0.05)
                process.send_signal(signal.SIGCONT)
                received = b""
                while chunk := fifo.read(65536):
                    received += chunk
            stdout, stderr = process.communicate(timeout=600)
        self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
        self.assertEqual(received, self.lurno.answer(MAX_COUNT))

    @needs("unconfined")
    def test_waits_for_the_lock_on_lurno_sol(self):
        with self.lurno.directory(b"10\n") as work:
            with open(os.path.join(work, "lurno.sol"), "rb") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                process = self.lurno.start(work)
                time.sleep(1)
                self.assertIsNone(process.poll(), "lurno did not wait for the lock")
                self.assertEqual(read(work, "lurno.sol"), STALE)
                fcntl.flock(held, fcntl.LOCK_UN)
                stdout, stderr = process.communicate(timeout=600)
            self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
            self.assertEqual(read(work, "lurno.sol"), b"89\n")

    @needs("unconfined")
    def test_a_run_that_writes_last_does_not_mix_terms(self):
        # The first run opens lurno.sol, then waits for its count on a FIFO; a
        # second run on another term starts meanwhile, finds lurno.sol empty,
        # and waits for the lock. The first is let go only then, so that
        # without the lock the shorter term would be written over the start
        # of the longer one; and the second, which finds the first's term
        # there once it has the lock, must empty it even so.
        for first_count, second_count in ((47000, MAX_COUNT), (MAX_COUNT, 47000)):
            with self.subTest(first=first_count, second=second_count), \
                    self.lurno.directory() as work:
                dat = os.path.join(work, "lurno.dat")
                os.mkfifo(dat)
                first = self.lurno.start(work)
                with open(dat, "wb") as fifo:
                    deadline = time.monotonic() + 60
                    while read(work, "lurno.sol") != b"" and time.monotonic() < deadline:
                        time.sleep(0.01)  # until the first run has emptied lurno.sol
                    with open(dat + ".new", "wb") as f:
                        f.write(b"%d\n" % second_count)
                    os.replace(dat + ".new", dat)
                    second = self.lurno.start(work)
                    try:
                        second.wait(timeout=2)
                    except subprocess.TimeoutExpired:
                        pass  # waiting for the lock
                    fifo.write(b"%d\n" % first_count)
                for process in (first, second):
                    stdout, stderr = process.communicate(timeout=600)
                    self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
                self.assertEqual(read(work, "lurno.sol"), self.lurno.answer(second_count))
                self.assertEqual(read(work, "lurno.dat"), b"%d\n" % second_count)

    def test_concurrent_runs_leave_one_whole_term(self):
        # A second run starts on another count while the first is computing.
        answers = {self.lurno.answer(MAX_COUNT), self.lurno.answer(47000)}
        for attempt in range(20):
            with self.subTest(attempt=attempt), self.lurno.directory(GOOD, stale=False) as work:
                dat = os.path.join(work, "lurno.dat")
                first = self.lurno.start(work)
                with open(dat + ".new", "wb") as f:
                    f.write(b"47000\n")
                os.replace(dat + ".new", dat)
                second = self.lurno.start(work)
                for process in (first, second):
                    stdout, stderr = process.communicate(timeout=600)
                    self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
                self.assertIn(read(work, "lurno.sol"), answers)
                self.assertEqual(read(work, "lurno.dat"), b"47000\n")
