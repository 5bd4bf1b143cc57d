"""Options: --help and --version, and every other argument."""

import os
import re
import resource
import signal
import subprocess
import tempfile

from harness import STALE, Case, needs


class Options(Case):
    """--help and --version anywhere, as GNU tools take them, touch no file;
    other options are errors that touch no file; other arguments are ignored.
    The first option decides. On Windows /?, -? and /help are --help too.
    What lurno prints on the console ends its lines as lurno.sol does."""

    def test_help_and_version_anywhere_touch_no_file(self):
        usage = b"Usage: lurno [OPTION]" + self.lurno.eol
        cases = [(["--help"], usage), (["x", "--he"], usage), (["--h", "--bogus"], usage),
                 (["--help", "-x"], usage), (["-", "--help"], usage), (["--help", "--"], usage),
                 (["--version"], b"lurno "), (["10", "--vers", "-x"], b"lurno "),
                 (["--version", "--help"], b"lurno ")]
        if self.lurno.windows:  # as Windows programs take it
            cases += [(["/?"], usage), (["-?"], usage), (["/help"], usage), (["/HELP"], usage),
                      (["x", "/?", "-x"], usage), (["/?", "--version"], usage),
                      (["--vers", "/?"], b"lurno ")]
        for arguments, expected in cases:
            for dat in (None, b"10\n"):
                with self.subTest(arguments=arguments, dat=dat):
                    done = self.lurno.run(dat, *arguments)
                    self.assertEqual((done.status, done.stderr), (0, b""))
                    self.assertTrue(done.stdout.startswith(expected), done.stdout[:80])
                    before = {"lurno.sol": STALE} | ({} if dat is None else {"lurno.dat": dat})
                    self.assertEqual(done.files, before)

    def test_help_says_where_the_documentation_is_and_where_to_report_bugs(self):
        done = self.lurno.run(None, "--help")
        eol = self.lurno.eol
        documentation = b"README.txt, beside lurno.exe" if self.lurno.windows else b"man lurno"
        self.assertIn(eol + b"Full documentation: %s." % documentation + eol, done.stdout)
        self.assertIn(eol + b"Report bugs on the lurno project's issue tracker", done.stdout)
        help_option = b"  /?, --help  " if self.lurno.windows else b"      --help  "
        self.assertIn(eol + help_option, done.stdout)

    def test_version_names_license_and_arithmetic(self):
        # A release says its number; a development build adds +dev, and the
        # commit where it was built from a git checkout.
        self.assertRegex(self.lurno.version, r"^\d+(\.\d+)+(\+dev(\.g[0-9a-f]{7,40})?)?$")
        done = self.lurno.run(None, "--version")
        self.assertRegex(done.stdout.decode().replace(self.lurno.eol.decode(), "\n"),
                         rf"^lurno {re.escape(self.lurno.version)}\n"
                         r"Copyright \(C\) \d{4} the lurno authors\.\n"
                         r"License MIT: .*\n.*free software.*\n.*NO WARRANTY.*\n"
                         rf"Arithmetic on this CPU: {self.expected_arithmetic()}\n$")

    def expected_arithmetic(self):
        """The kernel lurno must name: AVX2 where it is built in and this
        Linux machine's CPU has it (Linux lists avx2 only where it saves
        the registers, with xsave); under an emulator, either."""
        if not self.lurno.x86_kernels:
            return "portable"
        if self.lurno.under or not os.path.exists("/proc/cpuinfo"):
            return "(avx2|portable)"
        with open("/proc/cpuinfo") as f:
            flags = next((line.split(":", 1)[1].split() for line in f
                          if line.startswith("flags")), [])
        return "avx2" if {"avx2", "xsave"} <= set(flags) else "portable"

    def assert_usage_error(self, arguments, dat, first_line):
        """A usage error as GNU getopt_long words it, status 2, no file touched."""
        done = self.lurno.run(dat, *arguments)
        eol = self.lurno.eol
        self.assertEqual((done.status, done.stdout), (2, b""))
        self.assertEqual(done.stderr, b"lurno: " + first_line + eol +
                         b"Try 'lurno --help' for more information." + eol)
        before = {"lurno.sol": STALE} | ({} if dat is None else {"lurno.dat": dat})
        self.assertEqual(done.files, before)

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
        if not self.lurno.windows:  # -? asks for help on Windows alone; GNU tools take it so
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
        if not self.lurno.windows:  # /? and /help are arguments like any other, paths to lurno
            cases += [["/?"], ["/help"], ["/HELP"]]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                done = self.lurno.run(b"10\n", *arguments)
                self.assertEqual((done.status, done.stdout, done.stderr), (0, b"", b""))
                self.assertEqual(done.files["lurno.sol"], b"89" + self.lurno.eol)

    def test_write_error_on_standard_output(self):
        for option in ("--help", "--version"):
            with self.subTest(option=option):
                done = self.lurno.run(None, option, shell='exec "$@" >/dev/full')
                self.assertEqual((done.status, done.stdout), (1, b""))
                self.assertEqual(done.stderr,
                                 b"lurno: write error: No space left on device" + self.lurno.eol)

    @needs("posix")
    def test_write_error_as_the_output_is_flushed(self):
        # A file that takes all but the last byte. The write that fails is the
        # last one, the flush's: on musl the lines before the last go out as
        # they are put, and the last waits in the buffer; glibc keeps them all.

        def limit(size):
            resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        for option in ("--help", "--version"):
            whole = self.lurno.run(None, option).stdout
            with self.subTest(option=option), self.lurno.directory(stale=False) as work, \
                    tempfile.TemporaryFile() as out:
                done = subprocess.run(self.lurno.command(option), cwd=work, stdout=out,
                                      stderr=subprocess.PIPE, timeout=600,
                                      preexec_fn=lambda: limit(len(whole) - 1))
                self.assertEqual((done.returncode, done.stderr),
                                 (1, b"lurno: write error: File too large" + self.lurno.eol))
                out.seek(0)
                self.assertEqual(out.read(), whole[:-1])
