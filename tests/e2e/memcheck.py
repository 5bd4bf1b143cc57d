"""Memcheck: valgrind over whole runs."""

from harness import MAX_COUNT, Case, needs


class Memcheck(Case):
    """valgrind's memcheck sees no error and no leak in a full-capacity run or a refusal."""

    @needs("valgrind")
    def test_clean_runs(self):
        tool = [self.lurno.valgrind, "--error-exitcode=99", "--leak-check=full",
                "--errors-for-leak-kinds=all", "--show-leak-kinds=all"]
        for dat, status in ((b"%d" % MAX_COUNT, 0), (b"0", 1), (None, 1)):
            with self.subTest(dat=dat):
                code, stdout, stderr, sol = self.lurno.run(dat, tool=tool).console()
                self.assertEqual(code, status, stderr.decode(errors="replace")[-2000:])
                self.assertIn(b"ERROR SUMMARY: 0 errors", stderr)
                if status == 0:
                    self.assertEqual(sol, self.lurno.answer(MAX_COUNT))
