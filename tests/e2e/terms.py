"""Terms: lurno.sol against the oracle, from the first count to capacity."""

from harness import MAX_COUNT, TERMS, Case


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
