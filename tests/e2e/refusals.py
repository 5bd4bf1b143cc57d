"""Refusals: a count lurno cannot use, or a lurno.dat it cannot read, is
told on one line, with status 1 and lurno.sol empty."""

import os

from harness import STALE, Case, needs

UTF16 = b"lurno.dat is UTF-16 text; save it as plain text (ASCII or UTF-8)"


class Refusals(Case):
    CASES = [
        (None, b"cannot open lurno.dat: No such file or directory"),
        (b"", b"does not begin with a whole number"),
        (b"   \n\n", b"does not begin with a whole number"),
        (b"abc", b"does not begin with a whole number"),
        (b"-", b"does not begin with a whole number"),
        (b"+ 5", b"does not begin with a whole number"),
        (b"x10", b"does not begin with a whole number"),
        (b"\x00x10", b"does not begin with a whole number"),
        (b"0", b"count 0 in lurno.dat is out of range; it must be from 1 to 47845"),
        (b"-0", b"count 0 in lurno.dat is out of range"),
        (b"-5", b"count -5 in lurno.dat is out of range"),
        (b"47846", b"count 47846 in lurno.dat is out of range"),
        (b"2147483647", b"count 2147483647 in lurno.dat is out of range"),
        (b"-2147483648", b"count -2147483648 in lurno.dat is out of range"),
        (b"2147483648", b"lurno: the count in lurno.dat is too large to read; it must be from 1 to "
                        b"47845"),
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
        # UTF-16 without a byte order mark: a NUL between the count's first
        # digit and the next (little-endian), or a NUL first and then white
        # space, a sign or a digit (big-endian).
        ("100\r\n".encode("utf-16-le"), UTF16),
        ("79".encode("utf-16-le"), UTF16),
        ("0010".encode("utf-16-le"), UTF16),
        (b" -" + "79".encode("utf-16-le"), UTF16),
        ("100\r\n".encode("utf-16-be"), UTF16),
        (b"\x0010", UTF16),
        (" 5".encode("utf-16-be"), UTF16),
        ("+5".encode("utf-16-be"), UTF16),
        ("-5".encode("utf-16-be"), UTF16),
        (b"\xef\xbb10", b"does not begin with a whole number"),
        (b"\xff10", b"does not begin with a whole number"),
    ]

    def test_one_line_means_one(self):
        # The check every refusal here leans on, held to what it must refuse:
        # two lines, a line without lurno's name, and one without its end.
        for stderr in (b"lurno: a\nlurno: a\n", b"lurno: a\nmore\n", b"a\n", b"lurno: a"):
            with self.subTest(stderr=stderr), self.assertRaises(AssertionError):
                self.assert_one_line(stderr.replace(b"\n", self.lurno.eol), b"a")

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

    @needs("alone")
    def test_no_descriptor_left_the_message_names_lurno_dat(self):
        sol = self.assert_refused(b"10", b"cannot open lurno.dat: Too many open files",
                                  shell='ulimit -n 3; exec "$@"')
        self.assertEqual(sol, STALE)  # no descriptor left to empty it with

    @needs("user")
    def test_lurno_dat_unreadable(self):
        def lock(work):
            os.chmod(os.path.join(work, "lurno.dat"), 0)

        self.assert_refused(b"10", b"cannot open lurno.dat: Permission denied", lock)
