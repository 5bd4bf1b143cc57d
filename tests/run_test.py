"""End-to-end runs of lurno as a user makes them: a fresh directory with a
lurno.dat, the built binary started there with no arguments, then lurno.sol,
the exit status and the console.

The oracle is Python's own integers, never lurno's adder."""

import argparse
import contextlib
import ctypes
import errno
import fcntl
import os
import random
import resource
import select
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)  # terms run to 10,000 digits

LURNO = None
UNDER = []  # a command that runs lurno, such as an emulator
EOL = b"\n"  # the line end lurno writes: b"\r\n" on Windows (--crlf)
WINDOWS = False  # lurno is the Windows build (--crlf), where /? asks for the help
SANITIZED = False  # lurno was built with sanitizers, which need memory of their own
TRACER = None  # trace_lurno, which puts a fault at an exact step of a run
CONFINE = None  # confine, which starts a program under a judge's seccomp filter
PLAIN = None  # plain_control: lurno's job written the simple way, the judges' control
PLAIN_MUSL = None  # plain_c_control: the same in C on musl, the strictest judge's control
LIBC = "glibc"  # the C library lurno is built on: glibc or musl
LIBCXX = False  # the tests' programs are built with LLVM's libc++
DEBUG = False  # lurno was built unoptimized (Debug), whose stack frames are larger
RERUN_SILENT_FAILURE = False  # under wine: see --rerun-silent-failure
MAX_COUNT = 47845
STALE = b"314159265358979323846264338327950288419716939937510\n"


class Parser(argparse.ArgumentParser):
    """Misuse ends with one line on stderr and exit status 2, not a usage dump."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} (see --help)\n")


def oracle_terms(last):
    """t(0..last) with t(1) = 1, t(2) = 2; t(0) is unused."""
    t = [0, 1, 2]
    while len(t) <= last:
        t.append(t[-1] + t[-2])
    return t


TERMS = oracle_terms(MAX_COUNT + 1)


def answer(count):
    """What lurno.sol holds after a good run on the count."""
    return str(TERMS[count]).encode() + EOL


def run(dat, prepare=None, shell_prefix=None, tool=None, program=None, preexec_fn=None):
    """Runs lurno (or program) in a fresh directory whose lurno.dat holds the
    bytes dat (None: no lurno.dat) and whose lurno.sol holds a stale answer;
    prepare(dir) may then change the directory. shell_prefix, shell commands
    run before lurno is started by exec, sets up its limits; tool (a list)
    runs lurno under another program. Returns (exit status, stdout, stderr,
    lurno.sol bytes or None)."""
    result = run_once(dat, prepare, shell_prefix, tool, program, preexec_fn)
    if RERUN_SILENT_FAILURE and result == (1, b"", b"", STALE):
        # Every failure of lurno's own says why on stderr, and lurno empties
        # lurno.sol before it reads the count: this lurno.exe never ran its
        # code. Under load, wine ends about one in a thousand so. The whole
        # run is made again, from a fresh directory.
        print("status 1, no message, lurno.sol untouched: wine's fault; run once more",
              file=sys.stderr)
        result = run_once(dat, prepare, shell_prefix, tool, program, preexec_fn)
    return result


def run_once(dat, prepare, shell_prefix, tool, program, preexec_fn):
    with tempfile.TemporaryDirectory() as work:
        if dat is not None:
            with open(os.path.join(work, "lurno.dat"), "wb") as f:
                f.write(dat)
        sol = os.path.join(work, "lurno.sol")
        with open(sol, "wb") as f:
            f.write(STALE)
        if prepare:
            prepare(work)
        command = (tool or []) + UNDER + [program or LURNO]
        if shell_prefix:
            command = ["sh", "-c", shell_prefix + '; exec "$@"', "sh"] + command
        done = subprocess.run(command, cwd=work, capture_output=True, timeout=600,
                              preexec_fn=preexec_fn)
        contents = None
        if os.path.isfile(sol):
            with open(sol, "rb") as f:
                contents = f.read()
        return done.returncode, done.stdout, done.stderr, contents


def why_confined():
    """Why every lurno this test process starts is confined, or None: a
    seccomp filter or a tracer of the test process's own (a CI machine in
    a container) is lurno's too."""
    try:
        with open("/proc/self/status") as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
    except OSError:
        return "the tests cannot read /proc/self/status, so neither can lurno"
    if fields.get("Seccomp", "0").strip() != "0":
        return "the tests run under a seccomp filter (a container's?), and so would lurno"
    if fields.get("TracerPid", "0").strip() != "0":
        return "the tests run traced, and so would lurno"
    return None


def fixed_stack_placement():
    """A preexec_fn that turns off the random placement of the stack for
    the program the child then runs (Linux's ADDR_NO_RANDOMIZE
    personality, as setarch -R does), or None where that cannot be done:
    not Linux, or a container's filter refuses the call."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        personality = libc.personality
        personality.argtypes = [ctypes.c_ulong]
    except (OSError, AttributeError):
        return None
    no_randomize = 0x0040000

    def fix():
        if personality(personality(0xFFFFFFFF) | no_randomize) == -1:
            raise OSError(ctypes.get_errno(), "personality")

    try:
        shown = subprocess.run(["cat", "/proc/self/personality"], capture_output=True,
                               preexec_fn=fix, check=True).stdout
    except (OSError, subprocess.SubprocessError):
        return None
    return fix if int(shown, 16) & no_randomize else None


def unconfined(test):
    """Skips a test of what only an unconfined run does (the lock, the
    signal hold, a broken pipe reported) where lurno cannot run unconfined."""
    reason = why_confined()
    return unittest.skip(reason)(test) if reason else test


def traced(mode, dat, program=None):
    """Runs lurno (or program) under trace_lurno MODE (a list) in a fresh
    directory with the lurno.dat bytes dat and a stale lurno.sol. Returns
    (what trace_lurno printed, one item a line; lurno's stderr; lurno.sol
    bytes)."""
    if TRACER is None or UNDER:
        raise unittest.SkipTest("needs trace_lurno, on Linux and not under an emulator")
    reason = None if mode[0] == "judge" else why_confined()
    if reason:
        raise unittest.SkipTest(reason)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "lurno.dat"), "wb") as f:
            f.write(dat)
        with open(os.path.join(work, "lurno.sol"), "wb") as f:
            f.write(STALE)
        done = subprocess.run([TRACER] + mode + [program or LURNO], cwd=work,
                              capture_output=True, timeout=600, preexec_fn=default_signals)
        if done.returncode == 77:
            raise unittest.SkipTest("this system lets no process trace another")
        if done.returncode != 0:
            raise AssertionError(f"trace_lurno failed: {done.stderr!r}")
        with open(os.path.join(work, "lurno.sol"), "rb") as f:
            return done.stdout.decode().splitlines(), done.stderr, f.read()


class Case(unittest.TestCase):
    def assert_term(self, dat, count):
        code, stdout, stderr, sol = run(dat)
        self.assertEqual((code, stdout, stderr), (0, b"", b""), dat[:40])
        self.assertEqual(sol, answer(count), dat[:40])

    def assert_refused(self, dat, message, prepare=None, shell_prefix=None):
        code, stdout, stderr, sol = run(dat, prepare, shell_prefix)
        self.assertEqual(code, 1, dat)
        self.assertEqual(stdout, b"")
        self.assertTrue(stderr.startswith(b"lurno: "), stderr)
        self.assertEqual(stderr.count(b"\n"), 1, stderr)
        self.assertTrue(stderr.endswith(EOL), stderr)
        self.assertIn(message, stderr)
        return sol


class Terms(Case):
    def test_small_counts(self):
        # Past several sweeps of 64 terms, with every leftover from 0 to 63.
        for count in range(1, 201):
            with self.subTest(count=count):
                self.assert_term(b"%d\n" % count, count)

    def test_spread_to_capacity(self):
        for count in (233, 1000, 4785, 10007, 23922, 35000, 47000, 47812, 47813, 47814,
                      MAX_COUNT - 1, MAX_COUNT):
            with self.subTest(count=count):
                self.assert_term(b"%d\n" % count, count)

    def test_capacity_bound(self):
        # The oracle, not lurno, says where the registers end: 9,999 digits.
        self.assertEqual(len(str(TERMS[MAX_COUNT])), 9999)
        self.assertEqual(len(str(TERMS[MAX_COUNT + 1])), 10000)
        sol = self.assert_refused(b"%d\n" % (MAX_COUNT + 1), b"out of range")
        self.assertEqual(sol, b"")

    def test_oracle_identity(self):
        # t(n-1) t(n+1) - t(n)^2 = (-1)^(n+1) ties the oracle to the recurrence itself.
        for n in (2, 3, 10, 1000, MAX_COUNT):
            self.assertEqual(TERMS[n - 1] * TERMS[n + 1] - TERMS[n] ** 2, (-1) ** (n + 1))


class InputForms(Case):
    CASES = [
        (b"10", 10),
        (b"10\n", 10),
        (b"  \n\t\r\n 10\n", 10),
        (b"10 20\n", 10),
        (b"10\n20\n", 10),
        (b"10abc", 10),
        (b"1e3", 1),
        (b"+15", 15),
        (b"0010", 10),
        (b"3", 3),
        (b"4", 4),
        (b"6", 6),
        (b"11", 11),
        (b"15\x00junk", 15),
        (b"\xef\xbb\xbf10\n", 10),  # a UTF-8 byte order mark, as older Notepad saves
        (b"\xef\xbb\xbf \r\n 10\r\n", 10),
        (b" \t\r\n\v\f" * ((1 << 20) // 6) + b"20", 20),  # a megabyte of white space
        # The first read's buffer holds 10,002 bytes: a count across its end.
        (b" " * 9999 + b"47845", 47845),
        (b"0" * 10000 + b"1234\n", 1234),
    ]

    def test_first_integer_is_the_count(self):
        for dat, count in self.CASES:
            with self.subTest(dat=dat[:20]):
                self.assert_term(dat, count)

    def test_known_terms(self):
        # Independent of the oracle: the sequence as it is usually quoted.
        for dat, text in ((b"3", b"3"), (b"6", b"13"), (b"10", b"89"), (b"15", b"987")):
            with self.subTest(dat=dat):
                self.assertEqual(run(dat), (0, b"", b"", text + EOL))

    def test_stale_longer_answer_is_replaced(self):
        code, _, _, sol = run(b"4")
        self.assertEqual((code, sol), (0, b"5" + EOL))


class Refusals(Case):
    CASES = [
        (None, b"cannot open lurno.dat: No such file or directory"),
        (b"", b"does not begin with a whole number"),
        (b"   \n\n", b"does not begin with a whole number"),
        (b"abc", b"does not begin with a whole number"),
        (b"-", b"does not begin with a whole number"),
        (b"+ 5", b"does not begin with a whole number"),
        (b"x10", b"does not begin with a whole number"),
        (b"\x0010", b"does not begin with a whole number"),
        (b"0", b"count 0 in lurno.dat is out of range; it must be from 1 to 47845"),
        (b"-0", b"count 0 in lurno.dat is out of range"),
        (b"-5", b"count -5 in lurno.dat is out of range"),
        (b"47846", b"count 47846 in lurno.dat is out of range"),
        (b"2147483647", b"count 2147483647 in lurno.dat is out of range"),
        (b"-2147483648", b"count -2147483648 in lurno.dat is out of range"),
        (b"2147483648", b"too large to read"),
        # 19 to 22 digits, where a reader that let 64 bits wrap would find a
        # count in range (2^64 + 10, 10 2^64 + 10, 100 2^64 + 10 all wrap to
        # 10, and -(2^64 - 10) to 10), or a negative one (2^63).
        (b"1234567890123456789", b"too large to read"),
        (b"9223372036854775808", b"too large to read"),
        (b"18446744073709551626", b"too large to read"),
        (b"184467440737095516170", b"too large to read"),
        (b"1844674407370955161610", b"too large to read"),
        (b"-18446744073709551606", b"count -18446744073709551606 in lurno.dat is out of range"),
        (b"-9223372036854775808", b"count -9223372036854775808 in lurno.dat is out of range"),
        (b"99999999999999999999999", b"too large to read"),
        (b"-2147483649", b"count -2147483649 in lurno.dat is out of range; it must be from 1"),
        (b"-00099999999999", b"count -99999999999 in lurno.dat is out of range"),
        (b"-" + b"9" * 30, b"count -" + b"9" * 20 + b"... in lurno.dat is out of range"),
        # 20 significant digits are shown, and "..." for any past them.
        (b"-12345678901234567890", b"count -12345678901234567890 in lurno.dat is out of range"),
        (b"-123456789012345678901",
         b"count -12345678901234567890... in lurno.dat is out of range"),
        (b"-" + b"0" * 22 + b"12345678901234567890",
         b"count -12345678901234567890 in lurno.dat is out of range"),
        (b"-" + b"0" * 22 + b"123456789012345678901",
         b"count -12345678901234567890... in lurno.dat is out of range"),
        (b"123456789012345678901", b"lurno: the count in lurno.dat is too large to read"),
        (b"\xff\xfe1\x000\x00\r\x00\n\x00", b"lurno.dat is UTF-16 text; save it as plain text"),
        (b"\xfe\xff\x001\x000", b"lurno.dat is UTF-16 text; save it as plain text"),
        (b"\xef\xbb10", b"does not begin with a whole number"),
        (b"\xff10", b"does not begin with a whole number"),
    ]

    def test_refused_counts_leave_lurno_sol_empty(self):
        for dat, message in self.CASES:
            with self.subTest(dat=dat):
                self.assertEqual(self.assert_refused(dat, message), b"")

    def test_lurno_dat_is_a_directory(self):
        def make_dir(work):
            os.mkdir(os.path.join(work, "lurno.dat"))

        sol = self.assert_refused(None, b"cannot read lurno.dat: Is a directory", make_dir)
        self.assertEqual(sol, b"")

    def test_missing_lurno_dat_creates_no_lurno_sol(self):
        def no_sol(work):
            os.remove(os.path.join(work, "lurno.sol"))

        sol = self.assert_refused(None, b"cannot open lurno.dat: No such file or directory", no_sol)
        self.assertIsNone(sol)

    def test_both_files_fail_the_message_names_lurno_dat(self):
        # The first fault in the order of a run: lurno.dat before lurno.sol.
        def sol_is_a_directory(work):
            os.remove(os.path.join(work, "lurno.sol"))
            os.mkdir(os.path.join(work, "lurno.sol"))

        self.assert_refused(None, b"cannot open lurno.dat: No such file or directory",
                            sol_is_a_directory)

    def test_no_descriptor_left_the_message_names_lurno_dat(self):
        if EOL == b"\r\n" or SANITIZED or UNDER:
            self.skipTest("sanitizers, emulators and wine need descriptors of their own")
        sol = self.assert_refused(b"10", b"cannot open lurno.dat: Too many open files",
                                  shell_prefix="ulimit -n 3")
        self.assertEqual(sol, STALE)  # no descriptor left to empty it with

    @unittest.skipIf(os.geteuid() == 0, "root reads any file")
    def test_lurno_dat_unreadable(self):
        def lock(work):
            os.chmod(os.path.join(work, "lurno.dat"), 0)

        self.assert_refused(b"10", b"cannot open lurno.dat: Permission denied", lock)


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

    @unconfined
    def test_fifo_whose_reader_closes_early(self):
        # Both files are FIFOs, so that the steps come in a fixed order: the
        # reader opens lurno.sol and closes it at once, and only then does
        # lurno get its count and write.
        with tempfile.TemporaryDirectory() as work:
            dat = os.path.join(work, "lurno.dat")
            sol = os.path.join(work, "lurno.sol")
            os.mkfifo(dat)
            os.mkfifo(sol)
            process = subprocess.Popen(UNDER + [LURNO], cwd=work, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
            with open(dat, "wb") as count:  # once lurno has opened lurno.dat
                os.close(os.open(sol, os.O_RDONLY))  # once lurno has opened lurno.sol
                count.write(b"%d\n" % MAX_COUNT)
            stdout, stderr = process.communicate(timeout=600)
        self.assertEqual((process.returncode, stdout), (1, b""), stderr)
        self.assertEqual(stderr, b"lurno: cannot write lurno.sol: Broken pipe\n")

    @unconfined
    def test_lurno_sol_on_a_pipe_whose_reader_has_exited(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "lurno.dat"), "wb") as f:
                f.write(b"10\n")
            os.symlink("/dev/stdout", os.path.join(work, "lurno.sol"))
            reader, writer = os.pipe()
            os.close(reader)
            try:
                done = subprocess.run(UNDER + [LURNO], cwd=work, stdout=writer,
                                      stderr=subprocess.PIPE, timeout=600)
            finally:
                os.close(writer)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr, b"lurno: cannot write lurno.sol: Broken pipe\n")

    def test_failed_close_empties_lurno_sol_before_another_run_writes(self):
        # Some file systems report a failed write only when the file is
        # closed. Alone, the run empties lurno.sol; with a second run
        # started at that moment, the second waits for the first, and its
        # whole term is what lurno.sol keeps.
        message = b"lurno: cannot write lurno.sol: Input/output error\n"
        for mode, ends, sol_after in (("close-fails", ["exit 1"], b""),
                                      ("close-fails-under-a-second-run", ["exit 1", "exit 0"],
                                       answer(MAX_COUNT))):
            with self.subTest(mode=mode):
                said, stderr, sol = traced([mode], b"%d\n" % MAX_COUNT)
                self.assertEqual((said, stderr), (ends, message))
                self.assertEqual(sol, sol_after)

    def test_full_disk_on_a_refused_count(self):
        # Nothing is written for a refused count, so the count's own fault is the one reported.
        self.assert_refused(b"0", b"out of range", self.sol_on_full_disk)


class Files(Case):
    """Faults a hostile caller can set up around the files: lurno.sol and
    lurno.dat as one file, closed standard streams, a file size limit with
    SIGXFSZ at its default, and runs that share a directory."""

    GOOD = b"%d\n" % MAX_COUNT
    ANSWER = answer(MAX_COUNT)

    def start(self, work, shell_command="", shell="sh"):
        """Starts lurno in work, through shell_command ('"$@"' is lurno) when given."""
        command = UNDER + [LURNO]
        if shell_command:
            command = [shell, "-c", shell_command, shell] + command
        return subprocess.Popen(command, cwd=work, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def outcome(self, work, shell_command="", shell="sh"):
        """(exit status, stdout, stderr, lurno.sol, lurno.dat) of one run."""
        process = self.start(work, shell_command, shell)
        stdout, stderr = process.communicate(timeout=600)
        return (process.returncode, stdout, stderr, self.read(work, "lurno.sol"),
                self.read(work, "lurno.dat"))

    @staticmethod
    def read(work, name):
        path = os.path.join(work, name)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def assert_one_line(self, stderr, message):
        self.assertTrue(stderr.startswith(b"lurno: ") and stderr.endswith(EOL), stderr)
        self.assertEqual(stderr.count(b"\n"), 1, stderr)
        self.assertIn(message, stderr)

    def test_whatever_lurno_sol_held_before_ends_as_the_whole_term(self):
        # An empty lurno.sol is left as it is until the write, one of the
        # term's length or longer is emptied first: each ends as the term.
        term = answer(1000)
        for before in (None, b"", b"7" * len(term), b"7" * (len(term) - 1), STALE * 9):
            def lay(work, before=before):
                sol = os.path.join(work, "lurno.sol")
                os.remove(sol)
                if before is not None:
                    with open(sol, "wb") as f:
                        f.write(before)

            with self.subTest(before=None if before is None else len(before)):
                self.assertEqual(run(b"1000", lay), (0, b"", b"", term))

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
            with self.subTest(link=link.__name__), tempfile.TemporaryDirectory() as work:
                with open(os.path.join(work, "lurno.dat"), "wb") as f:
                    f.write(b"10\n")
                link(work)
                code, stdout, stderr, sol, dat = self.outcome(work)
                self.assertEqual((code, stdout), (1, b""))
                self.assert_one_line(stderr, b"lurno.dat and lurno.sol are the same file")
                self.assertEqual((dat, sol), (b"10\n", b"10\n"))

    @unittest.skipUnless(os.geteuid() == 0, "running lurno as another user needs root")
    def test_same_file_that_lurno_cannot_read(self):
        # lurno.dat is write-only to the user who runs lurno and owns it, so
        # that lurno cannot open it for reading; lurno.sol is a link to it.
        nobody = 65534
        for kind in ("symbolic", "hard"):
            with self.subTest(link=kind), tempfile.TemporaryDirectory() as work:
                dat = os.path.join(work, "lurno.dat")
                with open(dat, "wb") as f:
                    f.write(b"10\n")
                lurno = os.path.join(work, "lurno")  # where that user can run it
                shutil.copy(LURNO, lurno)
                for path in (work, dat):
                    os.chown(path, nobody, nobody)
                os.chmod(dat, stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH)  # mode 222
                if kind == "symbolic":
                    os.symlink("lurno.dat", os.path.join(work, "lurno.sol"))
                else:
                    os.link(dat, os.path.join(work, "lurno.sol"))
                done = subprocess.run(UNDER + [lurno], cwd=work, capture_output=True,
                                      timeout=600, user=nobody, group=nobody, extra_groups=[])
                self.assertEqual((done.returncode, done.stdout), (1, b""), done.stderr)
                self.assert_one_line(done.stderr, b"lurno.dat and lurno.sol are the same file")
                self.assertEqual(self.read(work, "lurno.dat"), b"10\n")

    def test_dangling_link_to_a_missing_lurno_dat(self):
        with tempfile.TemporaryDirectory() as work:
            os.symlink("lurno.dat", os.path.join(work, "lurno.sol"))
            code, stdout, stderr, sol, dat = self.outcome(work)
            self.assertEqual((code, stdout, sol, dat), (1, b"", None, None))
            self.assert_one_line(stderr, b"cannot open lurno.dat: No such file or directory")
            self.assertEqual(os.listdir(work), ["lurno.sol"])
            self.assertTrue(os.path.islink(os.path.join(work, "lurno.sol")))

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
                with self.subTest(closing=closing, dat=dat), \
                        tempfile.TemporaryDirectory() as work:
                    if dat is not None:
                        with open(os.path.join(work, "lurno.dat"), "wb") as f:
                            f.write(dat)
                    with open(os.path.join(work, "lurno.sol"), "wb") as f:
                        f.write(STALE)
                    code, stdout, stderr, sol, after = self.outcome(work, f'exec "$@" {closing}')
                    self.assertEqual((code, sol, after), (status, answer, dat))
                    self.assertEqual(stdout, b"")
                    if "2>&-" in closing or status == 0:
                        self.assertEqual(stderr, b"")
                    else:
                        self.assert_one_line(stderr, message)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"),
                         "an empty /dev in a mount namespace of its own needs root and unshare")
    def test_no_dev_null_with_standard_error_closed(self):
        # As in a bare chroot: the closed descriptor 2 cannot be reopened on
        # /dev/null, and the message about the missing lurno.dat must still
        # not land in lurno.sol.
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "lurno.sol"), "wb") as f:
                f.write(STALE)
            code, stdout, stderr, sol, dat = self.outcome(
                work, 'unshare -m sh -c \'mount -t tmpfs none /dev && exec "$@" 2>&-\' sh "$@"')
            self.assertEqual((code, stdout, stderr, sol, dat), (1, b"", b"", b"", None))

    def test_file_size_limit_under_each_shell(self):
        # ulimit -f 4 stops the 9,999-digit term after 4 KiB, SIGXFSZ left at its default.
        for shell in ("sh", "bash"):
            with self.subTest(shell=shell), tempfile.TemporaryDirectory() as work:
                with open(os.path.join(work, "lurno.dat"), "wb") as f:
                    f.write(self.GOOD)
                code, stdout, stderr, sol, dat = self.outcome(work, 'ulimit -f 4; exec "$@"',
                                                              shell)
                self.assertEqual((code, stdout, sol, dat), (1, b"", b"", self.GOOD))
                self.assert_one_line(stderr, b"cannot write lurno.sol: File too large")

    def test_file_size_limit_spares_a_fifo(self):
        # The limit holds for regular files alone: into a FIFO the whole
        # term goes, however low it is.
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "lurno.dat"), "wb") as f:
                f.write(self.GOOD)
            os.mkfifo(os.path.join(work, "lurno.sol"))
            process = self.start(work, 'ulimit -f 4; exec "$@"')
            with open(os.path.join(work, "lurno.sol"), "rb") as fifo:
                received = fifo.read()
            stdout, stderr = process.communicate(timeout=600)
        self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
        self.assertEqual(received, self.ANSWER)

    @unconfined
    def test_waits_for_the_lock_on_lurno_sol(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "lurno.dat"), "wb") as f:
                f.write(b"10\n")
            with open(os.path.join(work, "lurno.sol"), "wb") as f:
                f.write(STALE)
            with open(os.path.join(work, "lurno.sol"), "rb") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                process = self.start(work)
                time.sleep(1)
                self.assertIsNone(process.poll(), "lurno did not wait for the lock")
                self.assertEqual(self.read(work, "lurno.sol"), STALE)
                fcntl.flock(held, fcntl.LOCK_UN)
                stdout, stderr = process.communicate(timeout=600)
            self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
            self.assertEqual(self.read(work, "lurno.sol"), b"89\n")

    @unconfined
    def test_a_run_that_writes_last_does_not_mix_terms(self):
        # The first run opens lurno.sol, then waits for its count on a FIFO; a
        # second run on a longer term starts meanwhile. The first is let go only
        # then, so that without the lock its shorter term would be written over
        # the start of the longer one.
        with tempfile.TemporaryDirectory() as work:
            dat = os.path.join(work, "lurno.dat")
            os.mkfifo(dat)
            with open(os.path.join(work, "lurno.sol"), "wb") as f:
                f.write(STALE)
            first = self.start(work)
            with open(dat, "wb") as fifo:
                deadline = time.monotonic() + 60
                while self.read(work, "lurno.sol") != b"" and time.monotonic() < deadline:
                    time.sleep(0.01)  # until the first run has emptied lurno.sol
                with open(dat + ".new", "wb") as f:
                    f.write(self.GOOD)
                os.replace(dat + ".new", dat)
                second = self.start(work)
                try:
                    second.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    pass  # waiting for the lock
                fifo.write(b"47000\n")
            for process in (first, second):
                stdout, stderr = process.communicate(timeout=600)
                self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
            self.assertEqual(self.read(work, "lurno.sol"), self.ANSWER)
            self.assertEqual(self.read(work, "lurno.dat"), self.GOOD)

    def test_concurrent_runs_leave_one_whole_term(self):
        # A second run starts on another count while the first is computing.
        answers = {self.ANSWER, answer(47000)}
        for attempt in range(20):
            with self.subTest(attempt=attempt), tempfile.TemporaryDirectory() as work:
                dat = os.path.join(work, "lurno.dat")
                with open(dat, "wb") as f:
                    f.write(self.GOOD)
                first = self.start(work)
                with open(dat + ".new", "wb") as f:
                    f.write(b"47000\n")
                os.replace(dat + ".new", dat)
                second = self.start(work)
                for process in (first, second):
                    stdout, stderr = process.communicate(timeout=600)
                    self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
                self.assertIn(self.read(work, "lurno.sol"), answers)
                self.assertEqual(self.read(work, "lurno.dat"), b"47000\n")


def default_signals():
    """In the child before lurno starts: the signals that end a process at
    their default action, none blocked, and no core file."""
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(signum, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class ProcessFaults(Case):
    """A small stack, a small address space, and a signal to end in the
    middle of writing the term."""

    def test_small_stack(self):
        code, stdout, stderr, sol = run(b"%d\n" % MAX_COUNT, shell_prefix="ulimit -s 64")
        self.assertEqual((code, stdout, stderr), (0, b"", b""))
        self.assertEqual(sol, answer(MAX_COUNT))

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
        if SANITIZED or UNDER:
            self.skipTest("sanitizers and emulators need stack of their own")
        limit = 20 if DEBUG else 16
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
                with self.subTest(dat=dat, attempt=attempt), \
                        tempfile.TemporaryDirectory() as work:
                    if dat is not None:
                        with open(os.path.join(work, "lurno.dat"), "wb") as f:
                            f.write(dat)
                    with open(os.path.join(work, "lurno.sol"), "wb") as f:
                        f.write(STALE)
                    done = subprocess.run(["sh", "-c", f'ulimit -s {limit}; exec "$@"', "sh",
                                           LURNO], cwd=work, capture_output=True, timeout=600,
                                          env=environment, preexec_fn=fixed)
                    with open(os.path.join(work, "lurno.sol"), "rb") as f:
                        sol = f.read()
                    self.assertEqual((done.returncode, done.stdout), (status, b""), done.stderr)
                    if status == 0:
                        self.assertEqual((done.stderr, sol), (b"", answer(MAX_COUNT)))
                    else:
                        self.assertEqual((done.stderr.count(b"\n"), sol), (1, b""), done.stderr)
                        self.assertTrue(done.stderr.startswith(b"lurno: "), done.stderr)

    def test_small_address_space(self):
        # Below some limit lurno cannot be loaded at all: the dynamic loader
        # says so, or the kernel kills a static binary in exec, and lurno.sol
        # is left as it was. Just above it, where lurno starts but memory is
        # scarce, every run must still be lurno's own: the term, or status 1
        # with its message and lurno.sol empty.
        if SANITIZED or UNDER:
            self.skipTest("sanitizers and emulators need address space of their own")

        def limited(limit, dat):
            return run(dat, shell_prefix=f"ulimit -v {limit}")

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
                        self.assertEqual((stdout, stderr, sol), (b"", b"", answer(MAX_COUNT)))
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
                said, stderr, sol = traced(["signal", str(int(signum))], b"%d\n" % MAX_COUNT)
                self.assertEqual(said, ["held", f"signal {int(signum)}"], stderr)
                self.assertEqual(sol, answer(MAX_COUNT))

    def test_signal_ends_a_write_blocked_on_a_full_fifo(self):
        # lurno.sol is a FIFO whose reader reads nothing and whose pipe the
        # test has filled: lurno's write blocks, and SIGTERM must end it at
        # once, as it ends cat. What a stream's reader took cannot be taken
        # back, so there is nothing to wait for.
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "lurno.dat"), "wb") as f:
                f.write(b"%d\n" % MAX_COUNT)
            sol = os.path.join(work, "lurno.sol")
            os.mkfifo(sol)
            reader = os.open(sol, os.O_RDONLY | os.O_NONBLOCK)
            filler = os.open(sol, os.O_WRONLY | os.O_NONBLOCK)
            try:
                with contextlib.suppress(BlockingIOError):
                    while True:
                        os.write(filler, b"x" * 4096)
                process = subprocess.Popen(UNDER + [LURNO], cwd=work, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, preexec_fn=default_signals)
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


class Confinement(Case):
    """Judging systems run a program confined: held to a short list of calls
    by a seccomp filter or a tracer, any other call killed or refused. lurno
    must write its term wherever a plain program written the simple way
    does; and where a call that only adds safety is refused outside such a
    filter, it goes on without that safety, never without its term."""

    COUNTS = (3, 1000, MAX_COUNT)
    JUDGE = ["--calls", "judge"]
    WITHOUT_LSEEK = JUDGE + ["--without", "lseek"]
    # As lists were written before the C libraries asked newfstatat for stat and fstat.
    BEFORE_NEWFSTATAT = JUDGE + ["--without", "newfstatat", "--with", "stat", "--with", "lstat"]
    FILTERS = [
        ("the judge's list, any other call kills", JUDGE + ["--default", "kill"]),
        ("the judge's list, any other call EPERM", JUDGE + ["--default", "eperm"]),
        ("the judge's list, any other call ENOSYS", JUDGE + ["--default", "enosys"]),
        ("the judge's list without dup, dup2 and dup3",
         ["--calls", "judge-without-dup", "--default", "kill"]),
        ("the judge's list and no /proc", JUDGE + ["--default", "kill", "--no-proc"]),
        ("the judge's list without lseek", WITHOUT_LSEEK + ["--default", "kill"]),
        ("a judge's list from before newfstatat: stat, fstat and lstat",
         BEFORE_NEWFSTATAT + ["--default", "kill"]),
        ("a judge's list from before newfstatat, and no /proc",
         BEFORE_NEWFSTATAT + ["--default", "kill", "--no-proc"]),
        ("flock refused with ENOLCK", ["--refuse", "flock=ENOLCK"]),
        ("fcntl refused", ["--refuse", "fcntl=EPERM"]),
        ("ftruncate refused", ["--refuse", "ftruncate=EPERM"]),
        ("rt_sigprocmask refused", ["--refuse", "rt_sigprocmask=EPERM"]),
        ("rt_sigaction refused", ["--refuse", "rt_sigaction=EPERM"]),
    ]

    def setUp(self):
        if CONFINE is None or PLAIN is None or UNDER:
            self.skipTest("needs confine and plain_control: native Linux on x86-64")
        if SANITIZED:
            self.skipTest("the sanitizers' runtime makes calls of its own")

    def confined(self, options, program, dat, preexec_fn=None):
        """(exit status, stdout, stderr, lurno.sol) of program under confine."""
        result = run(dat, tool=[CONFINE] + options + ["--"], program=program,
                     preexec_fn=preexec_fn)
        if result[0] == 77:
            self.skipTest(result[2].decode(errors="replace").strip())
        return result

    def controls(self):
        """The plain C++ control, where it is one: libc++'s static start
        asks gettid, which no judge's list here allows."""
        return [] if LIBCXX else [PLAIN]

    def test_judges_filters_pass_lurno_where_they_pass_a_plain_program(self):
        for description, options in self.FILTERS:
            for program in self.controls() + [LURNO]:
                for count in self.COUNTS:
                    with self.subTest(description, program=os.path.basename(program),
                                      count=count):
                        self.assertEqual(self.confined(options, program, b"%d\n" % count),
                                         (0, b"", b"", answer(count)))

    def test_closed_standard_streams_under_the_judges_list(self):
        # /proc/self/status, opened first, takes the lowest free descriptor
        # and so tells whether a standard stream is closed; without /proc
        # each is asked in turn, in a call every judge's list holds: one
        # without lseek too. Either way a message must not land in
        # lurno.sol, nor may the status file take its place.
        def close_streams(*streams):
            return lambda: [os.close(stream) for stream in streams]
        rows = [(calls, proc, streams) for calls in (self.JUDGE, self.WITHOUT_LSEEK)
                for proc in ([], ["--no-proc"])
                for streams in ((0,), (1,), (2,), (1, 2), (0, 1, 2))]
        for calls, proc, streams in rows:
            for dat, expected in ((b"0\n", (1, b"", b"", b"")),
                                  (b"10\n", (0, b"", b"", answer(10)))):
                with self.subTest(calls=calls, proc=proc, streams=streams, dat=dat):
                    result = self.confined(calls + ["--default", "kill"] + proc, LURNO, dat,
                                           close_streams(*streams))
                    if 2 not in streams and expected[0] == 1:
                        self.assertEqual(result[:2] + result[3:], (1, b"", b""))
                        self.assertRegex(result[2], rb"\Alurno: [^\n]*out of range[^\n]*\n\Z")
                    else:
                        self.assertEqual(result, expected)

    def test_what_status_makes_a_run_confined(self):
        # A file of the test's own stands for /proc/self/status, under the
        # judge's list with any other call killed: a run that takes itself
        # for unconfined dies at its first safety call (flock), a confined
        # one writes its term. Confined: a tracer, a filter, or no sign
        # either way; not: both 0, or no seccomp in the kernel at all.
        killed = (-signal.SIGSYS, b"", b"", STALE)
        groups = "Groups:\t" + "1000 " * 5000 + "\n"  # longer than what lurno reads at once
        for status, expected in (("TracerPid:\t0\nSeccomp:\t0\n", killed),
                                 ("TracerPid:\t0\n", killed),
                                 ("TracerPid:\t0\nSeccomp:\t2\nSeccomp_filters:\t1\n", None),
                                 ("TracerPid:\t0\nSeccomp:\t1\n", None),
                                 ("TracerPid:\t4321\nSeccomp:\t0\n", None),
                                 ("Seccomp:\t0\n", None),
                                 ("", None),
                                 (groups + "TracerPid:\t0\nSeccomp:\t0\n", killed),
                                 (groups + "TracerPid:\t0\nSeccomp:\t2\n", None)):
            with self.subTest(status=status[-40:]), tempfile.NamedTemporaryFile("w") as f:
                f.write("Name:\tlurno\nState:\tR (running)\n" + status)
                f.flush()
                result = self.confined(self.JUDGE + ["--default", "kill", "--status", f.name],
                                       LURNO, b"10\n")
                self.assertEqual(result, expected or (0, b"", b"", answer(10)))

    def test_the_strictest_judge_passes_lurno_on_musl(self):
        # Seventeen calls, any other kills: enough for a static program on
        # musl, and too few for glibc's start, which the plain C++ control
        # shows. lurno on glibc dies there as that control does.
        strict = ["--calls", "strict", "--default", "kill"]
        glibc_killed = (-signal.SIGSYS, b"", b"", STALE)
        rows = [(program, lambda count: glibc_killed) for program in self.controls()]
        if PLAIN_MUSL:
            rows.append((PLAIN_MUSL, lambda count: (0, b"", b"", answer(count))))
        rows.append((LURNO, lambda count: (0, b"", b"", answer(count)) if LIBC == "musl"
                     else glibc_killed))
        for program, expected in rows:
            for count in self.COUNTS:
                with self.subTest(program=os.path.basename(program), count=count):
                    self.assertEqual(self.confined(strict, program, b"%d\n" % count),
                                     expected(count))

    def test_a_judge_that_traces_kills_no_run(self):
        # Traced from its start, and killed at its first call outside the list.
        for program in self.controls() + [LURNO]:
            for count in self.COUNTS:
                with self.subTest(program=os.path.basename(program), count=count):
                    said, stderr, sol = traced(["judge"], b"%d\n" % count, program)
                    self.assertEqual((said, stderr, sol), (["exit 0"], b"", answer(count)))

    def test_a_judge_that_traces_kills_a_call_outside_its_list(self):
        # The tracer itself, against a program that steps outside the list.
        said, _, sol = traced(["judge"], b"10\n", shutil.which("python3"))
        self.assertEqual(said[-1], "signal 9")
        self.assertTrue(said[0].startswith("outside the list: "), said)

    def test_safety_calls_refused_outside_a_filter(self):
        # Unconfined, so that lurno makes each call, which the tracer then
        # refuses: the run goes on without that safety, and lurno.sol holds
        # the term, the earlier answer gone.
        for call, error, made in (("flock", errno.ENOLCK, True), ("ftruncate", errno.EPERM, True),
                                  ("ftruncate", errno.ENOSYS, True), ("dup", errno.EMFILE, True),
                                  ("rt_sigprocmask", errno.EPERM, True),
                                  ("rt_sigaction", errno.EPERM, False),
                                  ("fcntl", errno.EPERM, False)):
            for count in (3, MAX_COUNT):
                with self.subTest(call=call, error=error, count=count):
                    said, stderr, sol = traced(["refuse", call, str(error)], b"%d\n" % count)
                    self.assertEqual((said[1:], stderr, sol), (["exit 0"], b"", answer(count)))
                    self.assertEqual(said[0] != "refused 0", made, said)

    def test_refused_ftruncate_still_empties_lurno_sol_on_a_failed_run(self):
        said, stderr, sol = traced(["refuse", "ftruncate", str(errno.EPERM)], b"0\n")
        self.assertEqual((said, sol), (["refused 1", "exit 1"], b""))
        self.assertIn(b"count 0 in lurno.dat is out of range", stderr)

    def test_file_size_limit_one_byte_short(self):
        # Found before the write, confined or not: a message, and lurno.sol empty.
        def limit(size):
            return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))

        whole = len(answer(MAX_COUNT))
        for options in (["--calls", "all"], self.JUDGE + ["--default", "kill"]):
            for size, expected in ((whole - 1, (1, b"", b"", b"")),
                                   (whole, (0, b"", b"", answer(MAX_COUNT)))):
                with self.subTest(options=options, limit=size):
                    code, stdout, stderr, sol = self.confined(options, LURNO,
                                                              b"%d\n" % MAX_COUNT, limit(size))
                    self.assertEqual((code, stdout, sol), expected[:2] + expected[3:], stderr)
                    if code:
                        self.assertEqual(stderr, b"lurno: cannot write lurno.sol: File too large\n")

    def test_two_confined_runs_sharing_lurno_sol_leave_one_whole_answer(self):
        # As a judge runs programs side by side, each confined, each seeing
        # a lurno.dat of its own and all one lurno.sol: here two directories
        # whose lurno.sol is one file, through a hard link. The run on count
        # 3 starts at a random moment within the one on the largest count,
        # and its count comes after 4 MiB of blanks, so that a run that
        # empties lurno.sol long before it writes is exposed for as long as
        # it reads. Its short term over the start of the long one is a
        # mixed answer, which no run may leave but about once in a thousand.
        whole = {answer(MAX_COUNT), answer(3)}
        command = [CONFINE] + self.JUDGE + ["--default", "kill", "--", LURNO]
        pairs, mixed = 300, 0
        with tempfile.TemporaryDirectory() as root:
            works = [os.path.join(root, name) for name in ("long", "short")]
            for work, dat in zip(works, (b"%d\n" % MAX_COUNT, b" " * (4 << 20) + b"3\n")):
                os.mkdir(work)
                with open(os.path.join(work, "lurno.dat"), "wb") as f:
                    f.write(dat)
            sol = os.path.join(works[0], "lurno.sol")
            open(sol, "wb").close()
            os.link(sol, os.path.join(works[1], "lurno.sol"))

            def start(work):
                return subprocess.Popen(command, cwd=work, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)

            began = time.perf_counter()
            for _ in range(10):
                calibration = start(works[0])
                _, stderr = calibration.communicate(timeout=600)
                if calibration.returncode == 77:
                    self.skipTest(stderr.decode(errors="replace").strip())
            longest = (time.perf_counter() - began) / 10
            for _ in range(pairs):
                with open(sol, "wb") as f:
                    f.write(STALE)
                first = start(works[0])
                until = time.perf_counter() + random.uniform(0, longest)
                while time.perf_counter() < until:
                    pass
                second = start(works[1])
                for process in (first, second):
                    _, stderr = process.communicate(timeout=600)
                    self.assertEqual((process.returncode, stderr), (0, b""))
                with open(sol, "rb") as f:
                    mixed += f.read() not in whole
        self.assertLess(mixed, 3, f"{mixed} mixed answers in {pairs} pairs")

    def test_confined_run_into_a_pipe_whose_reader_has_gone_ends_as_cat_does(self):
        # A confined run changes no signal's disposition: SIGPIPE ends it, silent.
        reader, writer = os.pipe()
        os.close(reader)
        try:
            with tempfile.TemporaryDirectory() as work:
                with open(os.path.join(work, "lurno.dat"), "wb") as f:
                    f.write(b"10\n")
                os.symlink("/dev/stdout", os.path.join(work, "lurno.sol"))
                done = subprocess.run([CONFINE] + self.JUDGE + ["--default", "kill", "--", LURNO],
                                      cwd=work, stdout=writer, stderr=subprocess.PIPE,
                                      timeout=600, preexec_fn=default_signals)
        finally:
            os.close(writer)
        self.assertEqual((done.returncode, done.stderr), (-signal.SIGPIPE, b""))


class Console(Case):
    """Windows under wine, which turns its own SIGINT into the console's
    Ctrl-C event for the program it runs."""

    def test_ctrl_c_while_reading_never_ends_with_status_0(self):
        # lurno.exe reads a FIFO that has a writer but no bytes yet, so that
        # it waits in its read, past emptying lurno.sol, when Ctrl-C comes.
        if EOL != b"\r\n" or not UNDER:
            self.skipTest("Windows under wine only")
        for attempt in range(5):
            with self.subTest(attempt=attempt), tempfile.TemporaryDirectory() as work:
                dat = os.path.join(work, "lurno.dat")
                sol = os.path.join(work, "lurno.sol")
                os.mkfifo(dat)
                writer = os.open(dat, os.O_RDWR | os.O_NONBLOCK)
                try:
                    with open(sol, "wb") as f:
                        f.write(STALE)
                    process = subprocess.Popen(UNDER + [LURNO], cwd=work,
                                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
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


class Options(Case):
    """--help and --version anywhere, as GNU tools take them, touch no file;
    other options are errors that touch no file; other arguments are ignored.
    The first option decides. On Windows /?, -? and /help are --help too.
    What lurno prints on the console ends its lines with EOL, as lurno.sol."""

    def run_with(self, arguments, dat, shell_command=None):
        """Runs lurno with the arguments in a directory with the given lurno.dat
        (None: none) and a stale lurno.sol. Returns the finished process and
        the directory's files with their bytes."""
        with tempfile.TemporaryDirectory() as work:
            if dat is not None:
                with open(os.path.join(work, "lurno.dat"), "wb") as f:
                    f.write(dat)
            with open(os.path.join(work, "lurno.sol"), "wb") as f:
                f.write(STALE)
            command = UNDER + [LURNO] + arguments
            if shell_command:
                command = ["sh", "-c", shell_command, "sh"] + command
            done = subprocess.run(command, cwd=work, capture_output=True, timeout=600)
            files = {}
            for name in sorted(os.listdir(work)):
                with open(os.path.join(work, name), "rb") as f:
                    files[name] = f.read()
            return done, files

    def test_help_and_version_anywhere_touch_no_file(self):
        usage = b"Usage: lurno [OPTION]" + EOL
        cases = [(["--help"], usage), (["x", "--he"], usage), (["--h", "--bogus"], usage),
                 (["--help", "-x"], usage), (["-", "--help"], usage), (["--help", "--"], usage),
                 (["--version"], b"lurno "), (["10", "--vers", "-x"], b"lurno "),
                 (["--version", "--help"], b"lurno ")]
        if WINDOWS:  # as Windows programs take it
            cases += [(["/?"], usage), (["-?"], usage), (["/help"], usage), (["/HELP"], usage),
                      (["x", "/?", "-x"], usage), (["/?", "--version"], usage),
                      (["--vers", "/?"], b"lurno ")]
        for arguments, expected in cases:
            for dat in (None, b"10\n"):
                with self.subTest(arguments=arguments, dat=dat):
                    done, files = self.run_with(arguments, dat)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertTrue(done.stdout.startswith(expected), done.stdout[:80])
                    before = {"lurno.sol": STALE} | ({} if dat is None else {"lurno.dat": dat})
                    self.assertEqual(files, before)

    def test_help_says_where_the_documentation_is_and_where_to_report_bugs(self):
        done, _ = self.run_with(["--help"], None)
        documentation = b"README.txt, beside lurno.exe" if WINDOWS else b"man lurno"
        self.assertIn(EOL + b"Full documentation: %s." % documentation + EOL, done.stdout)
        self.assertIn(EOL + b"Report bugs on the lurno project's issue tracker", done.stdout)
        help_option = b"  /?, --help  " if WINDOWS else b"      --help  "
        self.assertIn(EOL + help_option, done.stdout)

    def test_version_names_license_and_arithmetic(self):
        done, _ = self.run_with(["--version"], None)
        self.assertRegex(done.stdout.decode().replace(EOL.decode(), "\n"),
                         r"^lurno \d+\.\d+\nCopyright \(C\) \d{4} the lurno authors\.\n"
                         r"License MIT: .*\n.*free software.*\n.*NO WARRANTY.*\n"
                         r"Arithmetic on this CPU: (avx2|portable|plain)\n$")

    def assert_usage_error(self, arguments, dat, first_line):
        """A usage error as GNU getopt_long words it, status 2, no file touched."""
        done, files = self.run_with(arguments, dat)
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertEqual(done.stderr, b"lurno: " + first_line + EOL +
                         b"Try 'lurno --help' for more information." + EOL)
        before = {"lurno.sol": STALE} | ({} if dat is None else {"lurno.dat": dat})
        self.assertEqual(files, before)

    def test_unrecognized_options_touch_no_file(self):
        # lurno has no short options: getopt names the first letter of one.
        cases = [(["-x"], b"invalid option -- 'x'"),
                 (["-h"], b"invalid option -- 'h'"),
                 (["-", "-xy"], b"invalid option -- 'x'"),
                 (["10", "-10", "--version"], b"invalid option -- '1'"),
                 (["-x", "--help"], b"invalid option -- 'x'"),
                 (["-x", "/?"], b"invalid option -- 'x'"),
                 (["-?x"], b"invalid option -- '?'"),
                 (["--bogus"], b"unrecognized option '--bogus'"),
                 (["--hlep"], b"unrecognized option '--hlep'"),
                 (["--bogus", "--help"], b"unrecognized option '--bogus'"),
                 (["--helpme"], b"unrecognized option '--helpme'"),
                 (["--=x"], b"unrecognized option '--=x'"),
                 (["--="], b"unrecognized option '--='"),
                 (["--?"], b"unrecognized option '--?'")]
        if not WINDOWS:  # -? asks for help on Windows alone; here it is as GNU tools take it
            cases += [(["-?"], b"invalid option -- '?'"),
                      (["/?", "-?"], b"invalid option -- '?'")]
        for arguments, said in cases:
            for dat in (None, b"10\n"):
                with self.subTest(arguments=arguments, dat=dat):
                    self.assert_usage_error(arguments, dat, said)

    def test_options_given_an_argument_touch_no_file(self):
        for arguments, option in ((["--help=x"], b"--help"), (["--vers=1"], b"--version"),
                                  (["--he="], b"--help"), (["x", "--version=--help"], b"--version")):
            with self.subTest(arguments=arguments):
                self.assert_usage_error(arguments, b"10\n",
                                        b"option '%s' doesn't allow an argument" % option)

    def test_an_option_is_quoted_on_one_line(self):
        # As GNU tools quote file names: control characters escaped, quotes outside quotes.
        for argument, said in ((b"--a\nb", b"unrecognized option '--a'$'\\n''b'"),
                               (b"--it's", b"unrecognized option '--it'\\''s'"),
                               (b"--\x1b[31m", b"unrecognized option '--'$'\\033''[31m'"),
                               (b"-\x1b[31m", b"invalid option -- $'\\033'"),
                               (b"-'", b"invalid option -- \\'"),
                               (b"--\x7f", b"unrecognized option '--'$'\\177'"),
                               (b"-\x7f", b"invalid option -- $'\\177'")):
            with self.subTest(argument=argument):
                self.assert_usage_error([argument], b"10\n", said)

    def test_other_arguments_are_ignored(self):
        cases = [["10"], ["x", "y"], ["-"], ["x", "-", "y"], ["--"], ["--", "--help"],
                 ["--", "-x"], ["-", "--", "-"], ["--", "/?"], ["--", "-?"], ["/??"], ["/?x"],
                 ["/helpme"]]
        if not WINDOWS:  # /? and /help are arguments like any other, paths for all lurno knows
            cases += [["/?"], ["/help"], ["/HELP"]]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                done, files = self.run_with(arguments, b"10\n")
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
                self.assertEqual(files["lurno.sol"], b"89" + EOL)

    def test_write_error_on_standard_output(self):
        for option in ("--help", "--version"):
            with self.subTest(option=option):
                done, _ = self.run_with([option], None, 'exec "$@" >/dev/full')
                self.assertEqual((done.returncode, done.stdout), (1, b""))
                self.assertEqual(done.stderr,
                                 b"lurno: write error: No space left on device" + EOL)

    def test_write_error_as_the_output_is_flushed(self):
        # A file that takes all but the last byte. The write that fails is the
        # last one, the flush's: on musl the lines before the last go out as
        # they are put, and the last waits in the buffer; glibc keeps them all.
        if WINDOWS:
            self.skipTest("a file size limit is POSIX's")

        def limit(size):
            resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        for option in ("--help", "--version"):
            whole = self.run_with([option], None)[0].stdout
            with self.subTest(option=option), tempfile.TemporaryDirectory() as work, \
                    tempfile.TemporaryFile() as out:
                done = subprocess.run(UNDER + [LURNO, option], cwd=work, stdout=out,
                                      stderr=subprocess.PIPE, timeout=600,
                                      preexec_fn=lambda: limit(len(whole) - 1))
                self.assertEqual((done.returncode, done.stderr),
                                 (1, b"lurno: write error: File too large" + EOL))
                out.seek(0)
                self.assertEqual(out.read(), whole[:-1])


class Memcheck(Case):
    """valgrind's memcheck sees no error and no leak in a full-capacity run or a refusal."""

    VALGRIND = os.environ.get("LURNO_VALGRIND")

    @unittest.skipUnless(VALGRIND, "LURNO_VALGRIND names no valgrind")
    def test_clean_runs(self):
        tool = [self.VALGRIND, "--error-exitcode=99", "--leak-check=full",
                "--errors-for-leak-kinds=all", "--show-leak-kinds=all"]
        for dat, status in ((b"%d" % MAX_COUNT, 0), (b"0", 1), (None, 1)):
            with self.subTest(dat=dat):
                code, stdout, stderr, sol = run(dat, tool=tool)
                self.assertEqual(code, status, stderr.decode(errors="replace")[-2000:])
                self.assertIn(b"ERROR SUMMARY: 0 errors", stderr)
                if status == 0:
                    self.assertEqual(sol, answer(MAX_COUNT))


def main():
    parser = Parser(description=__doc__)
    parser.add_argument("lurno", nargs="?", help="the lurno binary to run")
    parser.add_argument("groups", nargs="*", metavar="GROUP",
                        help="test classes or methods to run, such as Terms (default: all)")
    parser.add_argument("--under", default="", metavar="COMMAND",
                        help="run lurno under this command, such as 'qemu-x86_64-static -cpu Haswell'")
    parser.add_argument("--crlf", action="store_true",
                        help="lurno is the Windows build: it ends its lines with CR LF")
    parser.add_argument("--sanitized", action="store_true",
                        help="lurno was built with sanitizers")
    parser.add_argument("--tracer", metavar="PROGRAM",
                        help="trace_lurno, for the tests that fault an exact step of a run")
    parser.add_argument("--confine", metavar="PROGRAM",
                        help="confine, for the tests under a judge's seccomp filter")
    parser.add_argument("--plain", metavar="PROGRAM",
                        help="plain_control, which each judge's filter must let through")
    parser.add_argument("--plain-musl", metavar="PROGRAM",
                        help="plain_c_control, which the strictest judge lets through")
    parser.add_argument("--libc", choices=("glibc", "musl"), default="glibc",
                        help="the C library lurno is built on")
    parser.add_argument("--libcxx", action="store_true",
                        help="the programs are built with LLVM's libc++")
    parser.add_argument("--debug", action="store_true",
                        help="lurno was built unoptimized (a Debug build)")
    parser.add_argument("--rerun-silent-failure", action="store_true",
                        help="under wine: run once more a run that ends with status 1, no "
                             "output and lurno.sol untouched, which is wine's fault")
    args = parser.parse_args()
    if args.lurno is None:
        parser.error("name the lurno binary to test")
    if not (os.path.isfile(args.lurno) and os.access(args.lurno, os.X_OK)):
        parser.error(f"{args.lurno} is not an executable file")
    global LURNO, UNDER, EOL, WINDOWS, SANITIZED, TRACER, CONFINE, PLAIN, PLAIN_MUSL, LIBC, LIBCXX
    global DEBUG, RERUN_SILENT_FAILURE
    LURNO = os.path.abspath(args.lurno)
    UNDER = shlex.split(args.under)
    EOL = b"\r\n" if args.crlf else b"\n"
    WINDOWS = args.crlf
    SANITIZED = args.sanitized
    TRACER = args.tracer and os.path.abspath(args.tracer)
    CONFINE = args.confine and os.path.abspath(args.confine)
    PLAIN = args.plain and os.path.abspath(args.plain)
    PLAIN_MUSL = args.plain_musl and os.path.abspath(args.plain_musl)
    LIBC = args.libc
    LIBCXX = args.libcxx
    DEBUG = args.debug
    RERUN_SILENT_FAILURE = args.rerun_silent_failure
    unittest.main(argv=[sys.argv[0]] + args.groups, verbosity=2)


if __name__ == "__main__":
    main()
