"""End-to-end runs of lurno as a user makes them: a fresh directory with a
lurno.dat, the built binary started there with no arguments, then lurno.sol,
the exit status and the console.

Lurno is the lurno under test: the binary and the command it runs under
(from the runner's command line) and the build's facts (from the file the
build writes). Every test reads it as self.lurno, set by the runner. The
oracle is Python's own integers, never lurno's adder."""

import contextlib
import ctypes
import dataclasses
import functools
import json
import os
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)  # terms run to 10,000 digits

MAX_COUNT = 47845
STALE = b"314159265358979323846264338327950288419716939937510\n"


def oracle_terms(last):
    """t(0..last) with t(1) = 1, t(2) = 2; t(0) is unused."""
    t = [0, 1, 2]
    while len(t) <= last:
        t.append(t[-1] + t[-2])
    return t


TERMS = oracle_terms(MAX_COUNT + 1)


@dataclasses.dataclass
class Outcome:
    """What one run did: its exit status and console, and the directory
    after it. files maps each name to its bytes where it is (or links to) a
    regular file, and to None otherwise; links maps each symbolic link to
    its target."""

    status: int
    stdout: bytes
    stderr: bytes
    files: dict
    links: dict

    @property
    def sol(self):
        """lurno.sol's bytes, or None where it is no regular file."""
        return self.files.get("lurno.sol")

    @property
    def dat(self):
        return self.files.get("lurno.dat")

    def console(self):
        """(exit status, stdout, stderr, lurno.sol): a run at a glance."""
        return self.status, self.stdout, self.stderr, self.sol


@dataclasses.dataclass
class Lurno:
    """The lurno under test and the build's facts about it."""

    binary: str  # absolute
    under: list  # the command lurno runs under, such as an emulator; or []
    leading: list = dataclasses.field(default_factory=list)  # lurno_with's kernel, before any other
    windows: bool = False  # the Windows build: CR LF line ends, /? asks for the help
    sanitized: bool = False  # built with sanitizers, which need memory of their own
    debug: bool = False  # built unoptimized (Debug), whose stack frames are larger
    libc: str = "glibc"  # the C library lurno is built on: glibc or musl
    version: str = None  # the version lurno says (cmake/version.cmake)
    libcxx: bool = False  # the programs are built with LLVM's libc++
    x86_kernels: bool = False  # the AVX2 kernel is built in, for CPUs that have it
    tracer: str = None  # trace_lurno, which puts a fault at an exact step of a run
    confine: str = None  # confine, which starts a program under a judge's seccomp filter
    plain: str = None  # plain_control: lurno's job written the simple way, the judges' control
    plain_musl: str = None  # plain_c_control: the same in C on musl, the strictest judge's control
    valgrind: str = None  # valgrind, for memcheck over whole runs
    rerun_silent_failure: bool = False  # under wine: see run()

    @classmethod
    def from_build(cls, binary, under, facts_file, leading=()):
        """The binary, the command it runs under and the arguments it always
        takes first, and the facts the build wrote as JSON to facts_file."""
        with open(facts_file) as f:
            facts = json.load(f)
        known = {field.name for field in dataclasses.fields(cls)} - {"binary", "under", "leading"}
        unknown = set(facts) - known
        if unknown:
            raise ValueError(f"{facts_file}: unknown facts {sorted(unknown)}")
        return cls(binary=os.path.abspath(binary), under=shlex.split(under),
                   leading=list(leading), **facts)

    @property
    def eol(self):
        """The line end lurno writes, to lurno.sol and the console."""
        return b"\r\n" if self.windows else b"\n"

    def answer(self, count):
        """What lurno.sol holds after a good run on the count."""
        return str(TERMS[count]).encode() + self.eol

    def command(self, *arguments, program=None):
        """The command that starts lurno (or program) with the arguments."""
        started = [program] if program else [self.binary] + self.leading
        return self.under + started + list(arguments)

    @contextlib.contextmanager
    def directory(self, dat=None, stale=True):
        """A fresh working directory, removed after: lurno.dat holds the bytes
        dat (None: no lurno.dat), and lurno.sol a stale answer (stale)."""
        with tempfile.TemporaryDirectory() as work:
            if dat is not None:
                write(work, "lurno.dat", dat)
            if stale:
                write(work, "lurno.sol", STALE)
            yield work

    def start(self, work, *arguments, shell=None, shell_program="sh", **popen):
        """Starts lurno in work, through the shell command line shell ('"$@"'
        is lurno's command) when given; its stdout and stderr piped unless
        popen says otherwise."""
        command = self.command(*arguments)
        if shell:
            command = [shell_program, "-c", shell, shell_program] + command
        popen.setdefault("stdout", subprocess.PIPE)
        popen.setdefault("stderr", subprocess.PIPE)
        return subprocess.Popen(command, cwd=work, **popen)

    def run(self, dat=None, *arguments, stale=True, prepare=None, shell=None,
            shell_program="sh", tool=(), program=None, preexec_fn=None, env=None):
        """Runs lurno as a user does and returns its Outcome: in a fresh
        directory (see directory()) that prepare(work) may then change,
        with the arguments; through the shell command line shell ('"$@"' is
        lurno's command), such as 'ulimit -s 64; exec "$@"'; under tool (a
        command, such as valgrind's); or program in lurno's place."""
        outcome = self.run_once(dat, arguments, stale, prepare, shell, shell_program, tool,
                                program, preexec_fn, env)
        if self.rerun_silent_failure and outcome.console() == (1, b"", b"", STALE):
            # Every failure of lurno's own says why on stderr, and lurno empties
            # lurno.sol before it reads the count: this lurno.exe never ran its
            # code. Under load, wine ends about one in a thousand so. The whole
            # run is made again, from a fresh directory.
            print("status 1, no message, lurno.sol untouched: wine's fault; run once more",
                  file=sys.stderr)
            outcome = self.run_once(dat, arguments, stale, prepare, shell, shell_program, tool,
                                    program, preexec_fn, env)
        return outcome

    def run_once(self, dat, arguments, stale, prepare, shell, shell_program, tool, program,
                 preexec_fn, env):
        with self.directory(dat, stale) as work:
            if prepare:
                prepare(work)
            command = list(tool) + self.command(*arguments, program=program)
            if shell:
                command = [shell_program, "-c", shell, shell_program] + command
            done = subprocess.run(command, cwd=work, capture_output=True, timeout=600,
                                  preexec_fn=preexec_fn, env=env)
            return Outcome(done.returncode, done.stdout, done.stderr, *contents(work))

    def traced(self, mode, dat, program=None):
        """Runs lurno (or program) under trace_lurno MODE (a list) in a fresh
        directory with the lurno.dat bytes dat and a stale lurno.sol. Returns
        (what trace_lurno printed, one item a line; lurno's stderr; lurno.sol
        bytes)."""
        said, stderr, files = self.traced_files(mode, dat, program)
        return said, stderr, files.get("lurno.sol")

    def traced_files(self, mode, dat, program=None):
        """As traced(), but the last item is every file of the directory
        after the run, as Outcome.files holds them."""
        self.require("tracer")
        if mode[0] not in ("judge", "refuse-from-start") and mode[-1] != "confined":
            self.require("unconfined")
        with self.directory(dat) as work:
            done = subprocess.run([self.tracer] + mode + [program or self.binary], cwd=work,
                                  capture_output=True, timeout=600, preexec_fn=default_signals)
            if done.returncode == 77:
                raise unittest.SkipTest("this system lets no process trace another")
            if done.returncode != 0:
                raise AssertionError(f"trace_lurno failed: {done.stderr!r}")
            return done.stdout.decode().splitlines(), done.stderr, contents(work)[0]

    # The conditions a test may need, each a method that says why it does
    # not hold, or None where it does.

    def why_not_posix(self):
        return "a file size limit is POSIX's" if self.windows else None

    def why_not_alone(self):
        """lurno's own process bare: no sanitizer, emulator or wine with it."""
        if self.windows or self.sanitized or self.under:
            return "sanitizers, emulators and wine need descriptors, stack and memory of their own"
        return None

    def why_not_tracer(self):
        if self.tracer is None or self.under:
            return "needs trace_lurno, on Linux and not under an emulator"
        return None

    def why_not_confine(self):
        if self.confine is None or self.plain is None or self.under:
            return "needs confine and plain_control: native Linux on x86-64"
        if self.sanitized:
            return "the sanitizers' runtime makes calls of its own"
        return None

    def why_not_unconfined(self):
        return why_confined()

    def why_not_race_build(self):
        """Races between runs turn on run.cpp's order of calls, the same in
        every build: the release builds, on musl and on glibc, race them
        hundreds of times; the Debug and libc++ builds would only repeat
        that."""
        return "the release builds race runs" if self.debug or self.libcxx else None

    def why_not_wine(self):
        return None if self.windows and self.under else "Windows under wine only"

    def why_not_valgrind(self):
        return None if self.valgrind else "the build found no valgrind"

    @staticmethod
    def why_not_root():
        return None if os.geteuid() == 0 else "running lurno as another user needs root"

    @staticmethod
    def why_not_mount_namespace():
        if os.geteuid() == 0 and shutil.which("unshare"):
            return None
        return "an empty /dev in a mount namespace of its own needs root and unshare"

    @staticmethod
    def why_not_user():
        return "root reads any file" if os.geteuid() == 0 else None

    def require(self, *conditions):
        """Skips the test unless each condition holds."""
        for condition in conditions:
            reason = getattr(self, "why_not_" + condition)()
            if reason:
                raise unittest.SkipTest(reason)


def needs(*conditions):
    """A test that runs only where each condition (the name of a
    Lurno.why_not_ method) holds."""

    def decorate(test):
        @functools.wraps(test)
        def checked(self, *args, **kwargs):
            self.lurno.require(*conditions)
            return test(self, *args, **kwargs)

        return checked

    return decorate


class Case(unittest.TestCase):
    lurno: Lurno  # set on each test by the runner

    def assert_term(self, dat, count):
        outcome = self.lurno.run(dat)
        self.assertEqual((outcome.status, outcome.stdout, outcome.stderr), (0, b"", b""),
                         dat[:40])
        self.assertEqual(outcome.sol, self.lurno.answer(count), dat[:40])

    def assert_one_line(self, stderr, message):
        """One line on stderr, lurno's, with the message in it."""
        self.assertTrue(stderr.startswith(b"lurno: "), stderr)
        self.assertEqual(stderr.count(b"\n"), 1, stderr)
        self.assertTrue(stderr.endswith(self.lurno.eol), stderr)
        self.assertIn(message, stderr)

    def assert_refused(self, dat, message, prepare=None, shell=None):
        """A refusal: status 1, one line; returns lurno.sol after it."""
        outcome = self.lurno.run(dat, prepare=prepare, shell=shell)
        self.assertEqual(outcome.status, 1, dat)
        self.assertEqual(outcome.stdout, b"")
        self.assert_one_line(outcome.stderr, message)
        return outcome.sol


def write(work, name, data):
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)


def read(work, name):
    """The bytes of the regular file (or link to one) work/name, or None."""
    path = os.path.join(work, name)
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def contents(work):
    """(files, links) of the directory, as Outcome holds them: a file the
    test made unreadable is None too."""
    names = sorted(os.listdir(work))
    files = {}
    for name in names:
        try:
            files[name] = read(work, name)
        except PermissionError:
            files[name] = None
    links = {name: os.readlink(os.path.join(work, name)) for name in names
             if os.path.islink(os.path.join(work, name))}
    return files, links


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


def default_signals():
    """In the child before lurno starts: the signals that end a process at
    their default action, none blocked, and no core file."""
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(signum, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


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
