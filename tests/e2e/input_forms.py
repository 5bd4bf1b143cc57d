"""Input forms: where in lurno.dat the count is, and what around it is ignored."""

from harness import Case


def utf16le(text):
    """text as UTF-16 without a byte order mark holds it, little-endian."""
    return text.decode("ascii").encode("utf-16-le")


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
        # A NUL after the count, or after its second digit, is no sign of UTF-16.
        (b"100\x00", 100),
        (b"100\n1\x002", 100),
        (utf16le(b"7"), 7),
        (b"7\x00x", 7),
    ]

    def test_first_integer_is_the_count(self):
        for dat, count in self.CASES:
            with self.subTest(dat=dat[:20]):
                self.assert_term(dat, count)

    def test_known_terms(self):
        # Independent of the oracle: the sequence as it is usually quoted.
        for dat, text in ((b"3", b"3"), (b"6", b"13"), (b"10", b"89"), (b"15", b"987")):
            with self.subTest(dat=dat):
                self.assertEqual(self.lurno.run(dat).console(),
                                 (0, b"", b"", text + self.lurno.eol))

    def test_stale_longer_answer_is_replaced(self):
        outcome = self.lurno.run(b"4")
        self.assertEqual((outcome.status, outcome.sol), (0, b"5" + self.lurno.eol))
