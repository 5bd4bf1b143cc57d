"""Confinement: lurno under judges' seccomp filters and tracers, against
a plain program's control."""

import dataclasses
import errno
import os
import random
import resource
import select
import shutil
import signal
import subprocess
import tempfile
import time

from harness import MAX_COUNT, STALE, Case, default_signals, write


def read_fifo(path, process, seconds=60):
    """All a FIFO gets until its last writer closes it, or what it got
    before seconds passed, when process is killed: a run that waits for
    ever then fails its test instead of hanging it."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    received, deadline = b"", time.monotonic() + seconds
    try:
        while time.monotonic() < deadline:
            select.select([fd], [], [], 0.1)
            try:
                chunk = os.read(fd, 65536)
            except BlockingIOError:
                continue
            if not chunk and process.poll() is not None:
                return received
            received += chunk
        process.kill()
        return received
    finally:
        os.close(fd)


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
        self.lurno.require("confine")

    def confined(self, options, program, dat, preexec_fn=None):
        """(exit status, stdout, stderr, lurno.sol) of program under confine."""
        result = self.lurno.run(dat, tool=[self.lurno.confine] + options + ["--"],
                                program=program, preexec_fn=preexec_fn).console()
        if result[0] == 77:
            self.skipTest(result[2].decode(errors="replace").strip())
        return result

    def controls(self):
        """The plain C++ control, where it is one: libc++'s static start
        asks gettid, which no judge's list here allows."""
        return [] if self.lurno.libcxx else [self.lurno.plain]

    def test_judges_filters_pass_lurno_where_they_pass_a_plain_program(self):
        for description, options in self.FILTERS:
            for program in self.controls() + [self.lurno.binary]:
                for count in self.COUNTS:
                    with self.subTest(description, program=os.path.basename(program),
                                      count=count):
                        self.assertEqual(self.confined(options, program, b"%d\n" % count),
                                         (0, b"", b"", self.lurno.answer(count)))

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
                                  (b"10\n", (0, b"", b"", self.lurno.answer(10)))):
                with self.subTest(calls=calls, proc=proc, streams=streams, dat=dat):
                    result = self.confined(calls + ["--default", "kill"] + proc,
                                           self.lurno.binary, dat, close_streams(*streams))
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
        # As long as what lurno reads at once (10,001 bytes), and its rest
        # after that a Seccomp line of its own, unless passed over; a long
        # line after it keeps the real one out of that read.
        tricky = ("Groups:\t" + "1" * (10001 - len("Groups:\t")) + "Seccomp:\t0\n" +
                  "Cpus_allowed_list:\t" + "0," * 10000 + "\n")
        for status, expected in (("TracerPid:\t0\nSeccomp:\t0\n", killed),
                                 ("TracerPid:\t0\n", killed),
                                 ("TracerPid:\t0\nSeccomp:\t2\nSeccomp_filters:\t1\n", None),
                                 ("TracerPid:\t0\nSeccomp:\t1\n", None),
                                 ("TracerPid:\t4321\nSeccomp:\t0\n", None),
                                 ("Seccomp:\t0\n", None),
                                 ("", None),
                                 (groups + "TracerPid:\t0\nSeccomp:\t0\n", killed),
                                 (groups + "TracerPid:\t0\nSeccomp:\t2\n", None),
                                 # As the kernel orders them: Groups between the two.
                                 ("TracerPid:\t0\n" + groups + "Seccomp:\t0\n", killed),
                                 ("TracerPid:\t0\n" + groups + "Seccomp:\t2\n", None),
                                 ("TracerPid:\t0\n" + tricky + "Seccomp:\t2\n", None)):
            with self.subTest(status=status[-40:]), tempfile.NamedTemporaryFile("w") as f:
                f.write("Name:\tlurno\nState:\tR (running)\n" + status)
                f.flush()
                result = self.confined(self.JUDGE + ["--default", "kill", "--status", f.name],
                                       self.lurno.binary, b"10\n")
                self.assertEqual(result, expected or (0, b"", b"", self.lurno.answer(10)))

    def test_the_strictest_judge_passes_lurno_on_musl(self):
        # Seventeen calls, any other kills: enough for a static program on
        # musl, and too few for glibc's start, which the plain C++ control
        # shows. lurno on glibc dies there as that control does.
        strict = ["--calls", "strict", "--default", "kill"]
        glibc_killed = (-signal.SIGSYS, b"", b"", STALE)
        rows = [(program, lambda count: glibc_killed) for program in self.controls()]
        if self.lurno.plain_musl:
            rows.append((self.lurno.plain_musl,
                         lambda count: (0, b"", b"", self.lurno.answer(count))))
        rows.append((self.lurno.binary,
                     lambda count: (0, b"", b"", self.lurno.answer(count))
                     if self.lurno.libc == "musl" else glibc_killed))
        for program, expected in rows:
            for count in self.COUNTS:
                with self.subTest(program=os.path.basename(program), count=count):
                    self.assertEqual(self.confined(strict, program, b"%d\n" % count),
                                     expected(count))

    def test_a_judge_that_traces_kills_no_run(self):
        # Traced from its start, and killed at its first call outside the list.
        for program in self.controls() + [self.lurno.binary]:
            for count in self.COUNTS:
                with self.subTest(program=os.path.basename(program), count=count):
                    said, stderr, sol = self.lurno.traced(["judge"], b"%d\n" % count, program)
                    self.assertEqual((said, stderr, sol),
                                     (["exit 0"], b"", self.lurno.answer(count)))

    def test_a_judge_that_traces_kills_a_call_outside_its_list(self):
        # The tracer itself, against a program that steps outside the list.
        said, _, sol = self.lurno.traced(["judge"], b"10\n", shutil.which("python3"))
        self.assertEqual(said[-1], "signal 9")
        self.assertTrue(said[0].startswith("outside the list: "), said)

    def test_safety_calls_refused_outside_a_filter(self):
        # Unconfined, so that lurno makes each call, which the tracer then
        # refuses: the run goes on without that safety, and lurno.sol holds
        # the term, the earlier answer gone.
        for call, error, made in (("flock", errno.ENOLCK, True), ("ftruncate", errno.EPERM, True),
                                  ("ftruncate", errno.ENOSYS, True), ("dup", errno.EMFILE, True),
                                  ("rt_sigprocmask", errno.EPERM, True),
                                  ("fstat", errno.EPERM, True), ("fstat", errno.ENOSYS, True),
                                  ("prlimit64", errno.EPERM, True),
                                  ("rt_sigaction", errno.EPERM, False),
                                  ("fcntl", errno.EPERM, False)):
            for count in (3, MAX_COUNT):
                with self.subTest(call=call, error=error, count=count):
                    said, stderr, sol = self.lurno.traced(["refuse", call, str(error)],
                                                          b"%d\n" % count)
                    self.assertEqual((said[1:], stderr, sol),
                                     (["exit 0"], b"", self.lurno.answer(count)))
                    self.assertEqual(said[0] != "refused 0", made, said)

    def test_refused_ftruncate_still_empties_lurno_sol_on_a_failed_run(self):
        said, stderr, sol = self.lurno.traced(["refuse", "ftruncate", str(errno.EPERM)], b"0\n")
        self.assertEqual((said, sol), (["refused 1", "exit 1"], b""))
        self.assertIn(b"count 0 in lurno.dat is out of range", stderr)

    def test_file_size_limit_one_byte_short(self):
        # Found before the write, confined or not, with /proc or without:
        # a message, and lurno.sol empty. The soft limit is the one that
        # holds, where the hard one is higher.
        def limit(size, hard):
            return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, hard or size))

        whole = len(self.lurno.answer(MAX_COUNT))
        rows = [(options, hard) for options in (["--calls", "all"],
                                                self.JUDGE + ["--default", "kill"],
                                                self.JUDGE + ["--default", "kill", "--no-proc"])
                for hard in (None, resource.RLIM_INFINITY)]
        for options, hard in rows:
            for size, expected in ((whole - 1, (1, b"", b"", b"")),
                                   (whole, (0, b"", b"", self.lurno.answer(MAX_COUNT)))):
                with self.subTest(options=options, limit=size, hard=hard):
                    code, stdout, stderr, sol = self.confined(options, self.lurno.binary,
                                                              b"%d\n" % MAX_COUNT,
                                                              limit(size, hard))
                    self.assertEqual((code, stdout, sol), expected[:2] + expected[3:], stderr)
                    if code:
                        self.assertEqual(stderr, b"lurno: cannot write lurno.sol: File too large\n")

    def test_a_confined_run_empties_lurno_sol_only_where_it_holds_an_earlier_answer(self):
        # Traced by strace, and so confined: lurno.sol is opened once by name
        # to be written, read back through /proc/self/fd once before the
        # count is read and once after the write, and opened there once more
        # with O_TRUNC only where it holds something, before the count is
        # read, so that even one byte of an earlier answer is gone after a
        # failed run; an empty lurno.sol is not emptied again. A run alone
        # finds its term whole after the write and opens lurno.sol no more.
        if not shutil.which("strace") or subprocess.run(
                ["strace", "-o", os.devnull, "true"], capture_output=True).returncode != 0:
            self.skipTest("needs strace, and a system that lets it trace")
        ten, three = self.lurno.answer(10), self.lurno.answer(3)
        rows = [(None, b"10\n", 0, ten), (b"", b"10\n", 0, ten), (b"7", b"0\n", 1, b""),
                (b"7", b"3\n", 1, three), (STALE, b"10\n", 1, ten), (STALE, b"0\n", 1, b"")]
        for earlier, dat, emptied, expected in rows:
            with self.subTest(earlier=earlier, dat=dat), tempfile.TemporaryDirectory() as logs:
                log = os.path.join(logs, "calls")

                def earlier_answer(work):
                    os.remove(os.path.join(work, "lurno.sol"))
                    if earlier is not None:
                        write(work, "lurno.sol", earlier)

                done = self.lurno.run(dat, prepare=earlier_answer, tool=[
                    "strace", "-qq", "-e", "trace=open,openat", "-o", log])
                self.assertEqual((done.status, done.stdout, done.sol),
                                 (0 if expected else 1, b"", expected))
                with open(log) as f:
                    opens = [line for line in f
                             if '"lurno.sol"' in line or '"/proc/self/fd/' in line]
                by_name = [line for line in opens if '"lurno.sol"' in line]
                reads = [line for line in opens if "O_RDONLY" in line]
                self.assertEqual(len(by_name), 1, opens)
                self.assertEqual(len(reads), 2 if expected else 1, opens)
                self.assertEqual(len(opens), 1 + len(reads) + emptied, opens)
                self.assertEqual(sum("O_TRUNC" in line for line in opens), emptied, opens)

    def test_two_confined_runs_sharing_lurno_sol_leave_one_whole_answer(self):
        # As a judge runs programs side by side, each confined, each seeing
        # a lurno.dat of its own and all one lurno.sol: here two directories
        # whose lurno.sol is one file, through a hard link. The run on count
        # 3 starts at a random moment within the one on the largest count,
        # and its count comes after 4 MiB of blanks, so that a run that
        # empties lurno.sol long before it writes is exposed for as long as
        # it reads. Its short term over the start of the long one is a
        # mixed answer, which no run may leave but about once in a thousand.
        self.lurno.require("race_build")
        whole = {self.lurno.answer(MAX_COUNT), self.lurno.answer(3)}
        command = [self.lurno.confine] + self.JUDGE + ["--default", "kill", "--",
                                                       self.lurno.binary]
        pairs, mixed = 300, 0
        with tempfile.TemporaryDirectory() as root:
            works = [os.path.join(root, name) for name in ("long", "short")]
            for work, dat in zip(works, (b"%d\n" % MAX_COUNT, b" " * (4 << 20) + b"3\n")):
                os.mkdir(work)
                write(work, "lurno.dat", dat)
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

    def test_a_failed_confined_run_empties_an_earlier_answer_wherever_it_lies(self):
        # A confined run tells a stream or a device, which has nothing to
        # empty, by the link /proc/self/fd shows: a file in /dev/shm is no
        # device, and its earlier answer goes as any other's.
        if not os.path.isdir("/dev/shm"):
            self.skipTest("no /dev/shm")
        with tempfile.TemporaryDirectory(dir="/dev/shm") as shm:
            target = os.path.join(shm, "answer")
            for link, dat, expected in ((False, b"0\n", (1, b"")), (True, b"0\n", (1, b"")),
                                        (True, b"10\n", (0, self.lurno.answer(10)))):
                with self.subTest(link=link, dat=dat):
                    write(shm, "answer", STALE)

                    def place(work):
                        if link:
                            os.remove(os.path.join(work, "lurno.sol"))
                            os.symlink(target, os.path.join(work, "lurno.sol"))

                    done = self.lurno.run(dat, prepare=place, tool=[self.lurno.confine] +
                                          self.JUDGE + ["--default", "kill", "--"])
                    with open(target, "rb") as f:
                        kept = f.read()
                    self.assertEqual((done.status, done.sol if not link else kept), expected)

    def test_a_confined_run_without_proc_tells_lurno_dat_by_a_link_or_its_bytes(self):
        # Without /proc nothing gives the files' identities: a symbolic link
        # whose text names lurno.dat is lurno.dat, and so is a lurno.sol
        # that holds exactly lurno.dat's bytes, where the run writes only a
        # term that is those bytes; any other lurno.sol is another file.
        # lurno.dat is never touched.
        no_proc = self.JUDGE + ["--default", "kill", "--no-proc"]
        same = (1, b"lurno: lurno.dat and lurno.sol are the same file\n")
        rows = [("hard", b"10\n", same), ("hard", b"1\n", (0, b"")), ("hard", b"1\n\n", same),
                ("hard", b"0\n", same), ("lurno.dat", b"10\n", same),
                ("./lurno.dat", b"1\n", same), ("lurno.dat", b"0\n", same),
                ("prefix", b"10\n", (0, b""))]
        for link, dat, expected in rows:
            with self.subTest(link=link, dat=dat):
                def place(work):
                    sol = os.path.join(work, "lurno.sol")
                    os.remove(sol)
                    if link == "hard":
                        os.link(os.path.join(work, "lurno.dat"), sol)
                    elif link == "prefix":
                        write(work, "lurno.sol", dat[:1])  # lurno.dat's start, not its bytes
                    else:
                        os.symlink(link, sol)

                done = self.lurno.run(dat, prepare=place, tool=[self.lurno.confine] + no_proc +
                                      ["--"])
                if done.status == 77:
                    self.skipTest(done.stderr.decode(errors="replace").strip())
                self.assertEqual((done.status, done.stderr), expected)
                self.assertEqual(done.dat, dat)
                if link == "prefix":
                    self.assertEqual(done.sol, self.lurno.answer(10))

    def test_a_fifo_or_a_pipe_gets_the_term_once_from_a_confined_run(self):
        # The read back that tells a confined run what lurno.sol is must take
        # nothing from a stream: a FIFO's reader gets the whole term, under a
        # file size limit too (a FIFO has no size), and a pipe that already
        # holds bytes keeps them, the term after them.
        judge = [self.lurno.confine] + self.JUDGE + ["--default", "kill", "--"]
        for limited in (False, True):
            with self.subTest(fifo=True, limited=limited), \
                    self.lurno.directory(b"%d\n" % MAX_COUNT, stale=False) as work:
                os.mkfifo(os.path.join(work, "lurno.sol"))
                shell = 'ulimit -f 4; exec "$@"' if limited else None
                process = subprocess.Popen(
                    (["sh", "-c", shell, "sh"] if shell else []) + judge + [self.lurno.binary],
                    cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                received = read_fifo(os.path.join(work, "lurno.sol"), process)
                stdout, stderr = process.communicate(timeout=60)
                if process.returncode == 77:
                    self.skipTest(stderr.decode(errors="replace").strip())
                self.assertEqual((process.returncode, stdout, stderr, received),
                                 (0, b"", b"", self.lurno.answer(MAX_COUNT)))
        with self.subTest(pipe=True), self.lurno.directory(b"10\n", stale=False) as work:
            os.symlink("/dev/stdout", os.path.join(work, "lurno.sol"))
            reader, writer = os.pipe()
            os.write(writer, b"header\n")
            try:
                done = subprocess.run(judge + [self.lurno.binary], cwd=work, stdout=writer,
                                      stderr=subprocess.PIPE, timeout=60)
            finally:
                os.close(writer)
            with os.fdopen(reader, "rb") as f:
                received = f.read()
            self.assertEqual((done.returncode, done.stderr, received),
                             (0, b"", b"header\n" + self.lurno.answer(10)))

    def test_a_mixed_answer_is_written_again_into_the_file_opened_only(self):
        # Once the run's write returns, trace_lurno lays a longer answer's
        # tail after it, as a run writing alongside would, and renames
        # another file over lurno.sol. The run writes its term again into
        # the file it opened, found through /proc/self/fd, and never into
        # the file now named lurno.sol. Where only the name is left
        # (without-proc), nothing shows the name still leads to the file
        # opened: that file keeps the mixed answer and the other its bytes.
        # Unconfined runs lock lurno.sol and check all the same, as a
        # confined run alongside takes no lock.
        other, tail = b"another file\n", b"9" * 50 + b"\n"
        for how, count in (([], 10), (["confined"], 10), (["confined"], MAX_COUNT),
                           (["without-proc"], 10)):
            term = self.lurno.answer(count)
            opened = term + tail if how == ["without-proc"] else term
            with self.subTest(how=how, count=count):
                said, stderr, files = self.lurno.traced_files(["mixed-then-replaced"] + how,
                                                              b"%d\n" % count)
                self.assertEqual((said, stderr), (["exit 0"], b""))
                self.assertEqual((files["lurno.sol.opened"], files["lurno.sol"]), (opened, other))

    def test_runs_race_in_the_release_builds(self):
        # The race tests skip in the Debug and libc++ builds alone, whatever
        # this build is.
        for debug, libcxx, races in [(False, False, True), (True, False, False),
                                     (False, True, False)]:
            build = dataclasses.replace(self.lurno, debug=debug, libcxx=libcxx)
            self.assertEqual(build.why_not_race_build() is None, races, (debug, libcxx))

    def test_a_confined_and_an_unconfined_run_sharing_lurno_sol_leave_one_whole_answer(self):
        # One confined run, which takes no lock, on the largest count, and
        # one unconfined run, which locks lurno.sol, on count 3, in two
        # directories whose lurno.sol is one file. Each lurno.dat is a FIFO,
        # so each run waits at its count until the test writes it: one
        # count is given, then the other a random moment later, within the
        # time the long run takes to compute and write, in each order. The
        # short term over the start of the long one is a mixed answer, which
        # the run that wrote the shorter must see after its write and mend,
        # though it holds the lock.
        self.lurno.require("unconfined", "race_build")
        whole = {self.lurno.answer(MAX_COUNT), self.lurno.answer(3)}
        confined = [self.lurno.confine] + self.JUDGE + ["--default", "kill", "--"]
        pairs = 300
        with tempfile.TemporaryDirectory() as root:
            works = {name: os.path.join(root, name) for name in ("long", "short")}
            for work in works.values():
                os.mkdir(work)
                os.mkfifo(os.path.join(work, "lurno.dat"))
            sol = os.path.join(works["long"], "lurno.sol")
            open(sol, "wb").close()
            os.link(sol, os.path.join(works["short"], "lurno.sol"))
            counts = {"long": b"%d\n" % MAX_COUNT, "short": b"3\n"}
            commands = {"long": confined + [self.lurno.binary], "short": [self.lurno.binary]}

            def pair(first, delay):
                with open(sol, "wb") as f:
                    f.write(STALE)
                runs = {name: subprocess.Popen(commands[name], cwd=works[name],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                        for name in ("long", "short")}
                fifos = {name: open(os.path.join(works[name], "lurno.dat"), "wb")
                         for name in runs}
                time.sleep(0.002)  # each run at its read of the count
                second = "short" if first == "long" else "long"
                for name, wait in ((first, 0), (second, delay)):
                    until = time.perf_counter() + wait
                    while time.perf_counter() < until:
                        pass
                    fifos[name].write(counts[name])
                    fifos[name].close()
                for run in runs.values():
                    _, stderr = run.communicate(timeout=600)
                    if run.returncode == 77:
                        self.skipTest(stderr.decode(errors="replace").strip())
                    self.assertEqual((run.returncode, stderr), (0, b""))
                with open(sol, "rb") as f:
                    return f.read() not in whole

            began = time.perf_counter()
            for _ in range(5):
                pair("long", 0)
            longest = (time.perf_counter() - began) / 5
            for first in ("long", "short"):
                with self.subTest(first=first):
                    mixed = sum(pair(first, random.uniform(0, longest)) for _ in range(pairs))
                    self.assertLess(mixed, 3, f"{mixed} mixed answers in {pairs} pairs")

    def test_confined_run_into_a_pipe_whose_reader_has_gone_ends_as_cat_does(self):
        # A confined run changes no signal's disposition: SIGPIPE ends it, silent.
        reader, writer = os.pipe()
        os.close(reader)
        try:
            with self.lurno.directory(b"10\n", stale=False) as work:
                os.symlink("/dev/stdout", os.path.join(work, "lurno.sol"))
                done = subprocess.run([self.lurno.confine] + self.JUDGE +
                                      ["--default", "kill", "--", self.lurno.binary],
                                      cwd=work, stdout=writer, stderr=subprocess.PIPE,
                                      timeout=600, preexec_fn=default_signals)
        finally:
            os.close(writer)
        self.assertEqual((done.returncode, done.stderr), (-signal.SIGPIPE, b""))
