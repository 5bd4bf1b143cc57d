"""Runs the end-to-end tests of lurno, or some of their groups or tests,
against one binary:

    runner.py --facts BUILD/tests/e2e_facts.json [--under COMMAND] [--argument ARG]...
              LURNO [GROUP[.TEST]]...

The facts file is the build's (see tests/CMakeLists.txt); the binary and
the command it runs under, such as an emulator, are this run's."""

import argparse
import os
import sys
import types
import unittest

from confinement import Confinement
from console import Console
from files import Files
from harness import Lurno
from input_forms import InputForms
from judges import Judges
from memcheck import Memcheck
from options import Options
from output_faults import OutputFaults
from process_faults import ProcessFaults
from refusals import Refusals
from terms import Terms

GROUPS = (Terms, InputForms, Refusals, OutputFaults, Files, ProcessFaults, Confinement, Judges,
          Console, Options, Memcheck)


class Parser(argparse.ArgumentParser):
    """Misuse ends with one line on stderr and exit status 2, not a usage dump."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} (see --help)\n")


def tests(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from tests(test)
        else:
            yield test


def main():
    parser = Parser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lurno", help="the lurno binary to run")
    parser.add_argument("names", nargs="*", metavar="GROUP[.TEST]",
                        help="groups (such as Terms) or tests to run (default: all)")
    parser.add_argument("--facts", required=True, metavar="FILE",
                        help="the build's facts about lurno, as JSON")
    parser.add_argument("--under", default="", metavar="COMMAND",
                        help="run lurno under this command, such as 'qemu-x86_64-static -cpu Haswell'")
    parser.add_argument("--argument", action="append", default=[], metavar="ARG",
                        help="an argument lurno takes before any other, such as lurno_with's "
                             "kernel")
    args = parser.parse_args()
    if not (os.path.isfile(args.lurno) and os.access(args.lurno, os.X_OK)):
        parser.error(f"{args.lurno} is not an executable file")
    lurno = Lurno.from_build(args.lurno, args.under, args.facts, args.argument)
    groups = types.SimpleNamespace(**{group.__name__: group for group in GROUPS})
    loader = unittest.TestLoader()
    suite = loader.loadTestsFromNames(args.names or [g.__name__ for g in GROUPS], groups)
    for test in tests(suite):
        test.lurno = lurno
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(not result.wasSuccessful())


if __name__ == "__main__":
    main()
