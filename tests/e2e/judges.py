"""Judges: lurno confined as judging systems confine it, by a list of
calls it may make, by few descriptors, or by a tracer that refuses one
call, against a plain program's control."""

import errno
import os
import resource
import signal
import subprocess

from harness import MAX_COUNT, Case, default_signals, write

# An earlier answer longer than any term (9,999 digits at the largest count).
LONG = b"9" * 20000 + b"\n"


class Judges(Case):
    """A confined run makes, after its C library's start, only openat,
    read, write, close, readlink, prlimit64 and exit_group. The judges'
    lists A, B and C let it through, and so does a limit on descriptors
    that leaves a plain program without its answer; where one of those
    calls is refused, it fails only where a plain program must, and never
    leaves an earlier answer behind."""

    COUNTS = (3, 1000, MAX_COUNT)
    A_KILL = ["--calls", "A", "--default", "kill"]

    # Where a confined run at count 10 over an earlier answer makes each
    # call, in order, after its C library's start.
    PLACES = (
        ("openat", ("/proc/self/status", "lurno.dat", "lurno.sol", "lurno.sol's fdinfo",
                    "lurno.sol read through /proc/self/fd", "lurno.dat's fdinfo",
                    "lurno.sol emptied through /proc/self/fd", "lurno.sol read back")),
        ("read", ("/proc/self/status", "lurno.sol's fdinfo", "lurno.sol's first byte",
                  "lurno.dat's fdinfo", "lurno.dat", "lurno.sol read back")),
        ("readlink", ("lurno.sol's path before the count", "lurno.sol's path after the write")),
        ("prlimit64", ("the file size limit",)),
    )
    # The places a plain program must make its call too: refused there, a
    # run may fail, and what lurno.sol then holds: nothing, or the earlier
    # answer where lurno.sol itself could not be opened for writing.
    NEEDED = {("openat", "lurno.dat"): b"", ("openat", "lurno.sol"): LONG,
              ("read", "lurno.dat"): b""}
    # Calls of those kinds made in the C library's start, before lurno's
    # own: glibc's static start asks the stack's limit and reads the link
    # /proc/self/exe.
    STARTS = {"glibc": {"prlimit64": 1, "readlink": 1}}

    def setUp(self):
        self.lurno.require("confine")

    def outcome(self, program, dat, earlier, tool=(), preexec_fn=None):
        """(exit status, stdout, stderr, lurno.sol) of program run on dat,
        under tool, where lurno.sol held earlier (None: no lurno.sol)."""
        def lay(work):
            if earlier is not None:
                write(work, "lurno.sol", earlier)

        result = self.lurno.run(dat, stale=False, prepare=lay, tool=list(tool), program=program,
                                preexec_fn=preexec_fn).console()
        if tool and result[0] == 77:
            self.skipTest(result[2].decode(errors="replace").strip())
        return result

    def controls(self):
        """The plain controls: the C++ one, whose start on libc++ asks
        gettid, which no judge's list here allows, and the C one on musl
        where it is built."""
        return ([] if self.lurno.libcxx else [self.lurno.plain]) + (
            [self.lurno.plain_musl] if self.lurno.plain_musl else [])

    def test_lists_a_b_and_c_pass_lurno(self):
        # Each plain control is killed by list A, which lacks the futex of
        # glibc's start (the C++ control) and the open call musl's open()
        # makes (the C one), and gets through list C.
        rows = []
        for calls, default in (("A", "kill"), ("C", "kill"), ("A", "eperm"), ("B", "eperm")):
            for count in self.COUNTS:
                rows.append((self.lurno.binary, calls, default, count,
                             lambda earlier, count=count: (0, b"", b"", self.lurno.answer(count))))
        for program in self.controls():
            rows.append((program, "A", "kill", 3,
                         lambda earlier: (-signal.SIGSYS, b"", b"", earlier)))
            rows.append((program, "C", "kill", 3,
                         lambda earlier: (0, b"", b"", self.lurno.answer(3))))
        for program, calls, default, count, expected in rows:
            for earlier in (None, LONG):
                with self.subTest(program=os.path.basename(program), calls=calls, default=default,
                                  count=count, earlier=earlier and len(earlier)):
                    tool = [self.lurno.confine, "--calls", calls, "--default", default, "--"]
                    self.assertEqual(self.outcome(program, b"%d\n" % count, earlier, tool),
                                     expected(earlier))

    def test_one_or_two_descriptors_beyond_the_standard_streams(self):
        # RLIMIT_NOFILE 4 leaves one descriptor beside stdin, stdout and
        # stderr, 5 two. The plain C++ control holds lurno.dat open as it
        # opens lurno.sol: at 4 it finds no descriptor for it, and leaves
        # lurno.sol as it was without a word (its ofstream goes unchecked).
        def limit(files):
            return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))

        filters = ([], [self.lurno.confine] + self.A_KILL + ["--"],
                   [self.lurno.confine] + self.A_KILL + ["--no-proc", "--"])
        rows = [(self.lurno.binary, files, tool, count,
                 lambda earlier, count=count: (0, b"", b"", self.lurno.answer(count)))
                for files in (4, 5) for tool in filters for count in (10, MAX_COUNT)]
        if not self.lurno.libcxx:
            rows += [(self.lurno.plain, 4, [], 10, lambda earlier: (0, b"", b"", earlier)),
                     (self.lurno.plain, 5, [], 10,
                      lambda earlier: (0, b"", b"", self.lurno.answer(10)))]
        for program, files, tool, count, expected in rows:
            for earlier in (None, LONG):
                with self.subTest(program=os.path.basename(program), files=files, tool=tool[1:],
                                  count=count, earlier=earlier and len(earlier)):
                    self.assertEqual(self.outcome(program, b"%d\n" % count, earlier, tool,
                                                  limit(files)),
                                     expected(earlier))

    def test_one_descriptor_still_tells_lurno_dat_under_another_name(self):
        # With lurno.dat closed before lurno.sol opens, an unconfined run
        # still knows which file lurno.dat was (fstat, asked before the
        # close): a hard link to it is refused, even where the term's text
        # is lurno.dat's bytes. A confined one, with no descriptor for
        # /proc, has only the bytes to go by, and writes nothing where the
        # term is those bytes. lurno.dat is kept either way.
        def limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (4, 4))

        same = (1, b"lurno: lurno.dat and lurno.sol are the same file\n")
        for tool, dat, expected in (([], b"10\n", same), ([], b"1\n", same),
                                    ([self.lurno.confine] + self.A_KILL + ["--"], b"10\n", same),
                                    ([self.lurno.confine] + self.A_KILL + ["--"], b"1\n",
                                     (0, b""))):
            with self.subTest(confined=bool(tool), dat=dat):
                done = self.lurno.run(dat, prepare=lambda work: (
                    os.remove(os.path.join(work, "lurno.sol")),
                    os.link(os.path.join(work, "lurno.dat"), os.path.join(work, "lurno.sol"))),
                    tool=tool, preexec_fn=limit)
                self.assertEqual((done.status, done.stderr, done.dat), expected + (dat,))

    def refused_from_start(self, call, error, nth):
        """(what trace_lurno said, stderr, lurno.sol) of a run at count 10
        over LONG, traced from its start, its NTH call CALL refused."""
        self.lurno.require("tracer")
        with self.lurno.directory(b"10\n", stale=False) as work:
            write(work, "lurno.sol", LONG)
            done = subprocess.run([self.lurno.tracer, "refuse-from-start", call, str(error),
                                   str(nth), self.lurno.binary], cwd=work, capture_output=True,
                                  timeout=600, preexec_fn=default_signals)
            if done.returncode == 77:
                self.skipTest("this system lets no process trace another")
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(work, "lurno.sol"), "rb") as f:
                return done.stdout.decode().splitlines(), done.stderr, f.read()

    def test_a_call_refused_in_each_place_of_a_confined_run(self):
        # Traced from its start, so confined: every openat, read, readlink
        # and prlimit64 after the C library's start (PLACES), each refused
        # alone. Where a plain program need not make that call, the run
        # writes its term; where it must, the run may fail with a word on
        # stderr, and lurno.sol emptied, unless lurno.sol is what could not
        # be opened. Past the last place of each kind
        # the tracer finds no call to refuse: PLACES holds every one.
        answer = self.lurno.answer(10)
        starts = self.STARTS.get(self.lurno.libc, {})
        for call, places in self.PLACES:
            first = starts.get(call, 0) + 1
            with self.subTest(call=call, place="none past the last"):
                self.assertEqual(self.refused_from_start(call, errno.EPERM, first + len(places)),
                                 (["refused 0", "exit 0"], b"", answer))
            errors = (errno.EPERM, errno.EACCES, errno.ENOSYS)
            if call == "openat":
                errors += (errno.EMFILE,)
            for nth, place in enumerate(places, first):
                for error in errors:
                    with self.subTest(call=call, nth=nth, place=place,
                                      error=errno.errorcode[error]):
                        said, stderr, sol = self.refused_from_start(call, error, nth)
                        self.assertEqual(said[0], "refused 1")
                        if (call, place) in self.NEEDED and said[1:] == ["exit 1"]:
                            self.assert_one_line(stderr, os.strerror(error).encode())
                            self.assertEqual(sol, self.NEEDED[call, place])
                        else:
                            self.assertEqual((said[1:], stderr, sol), (["exit 0"], b"", answer))
