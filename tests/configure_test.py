"""Configures the project as a new user would, in a fresh build directory,
with GoogleTest or Google Benchmark hidden from CMake or with options
that cannot hold, and checks what configure says and whether it succeeds."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
CMAKE = "cmake"

# A case leaves to configure only what it is about. The static-link and
# musl probes build programs and take seconds each on a loaded machine, so
# a case that is not about linking turns them off (NOT_STATIC). No case is
# about the libc++ check or python3, and the search for python3 starts it
# several times, longer than the rest of a configure but the compilers'
# check takes. So every configure is told that the standard library is
# the toolchain's own, and looks for no python3.
NOT_STATIC = ["-DLURNO_STATIC=OFF", "-DLURNO_MUSL=OFF"]
NOTHING_ELSE = ["-DLURNO_TESTS=OFF", "-DLURNO_BENCH=OFF"]


def configure(*options):
    given = ["-DLURNO_LIBCXX=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=TRUE", *options]
    with tempfile.TemporaryDirectory() as build:
        done = subprocess.run([CMAKE, "-S", SOURCE, "-B", build, *given],
                              capture_output=True, text=True, timeout=600)
        return done.returncode, done.stdout + done.stderr


class Configure(unittest.TestCase):
    # Every option alike: an AUTO that cannot hold falls back with a status
    # line, an ON that cannot hold fails with the reason, and an OFF asks
    # for nothing and says nothing of it.
    CASES = [
        # (packages hidden, options given, succeeds, what configure says,
        # what it must not say). A failing configure stops at its first
        # reason, but the fallbacks of one configure are all told: here a
        # sanitized build for a user who lacks both packages.
        (["GTest", "benchmark"], ["-DLURNO_SANITIZE=ON"], True,
         ["LURNO_TESTS is OFF: GoogleTest is not installed (Debian package libgtest-dev) "
          "(-DLURNO_TESTS=ON makes this an error)",
          "LURNO_BENCH is OFF: Google Benchmark is not installed (Debian package "
          "libbenchmark-dev",
          "LURNO_STATIC is OFF: sanitized and fuzzing builds cannot be static"], None),
        (["GTest"], [*NOT_STATIC, "-DLURNO_TESTS=ON"], False,
         ["-DLURNO_TESTS=ON, but GoogleTest is not installed (Debian package libgtest-dev); "
          "configure with -DLURNO_TESTS=OFF"], None),
        (["benchmark"], [*NOT_STATIC, "-DLURNO_TESTS=OFF", "-DLURNO_BENCH=ON"], False,
         ["-DLURNO_BENCH=ON, but Google Benchmark is not installed (Debian package "
          "libbenchmark-dev)"], None),
        ([], [*NOTHING_ELSE, "-DLURNO_SANITIZE=ON", "-DLURNO_STATIC=ON"], False,
         ["-DLURNO_STATIC=ON, but sanitized and fuzzing builds cannot be static"], None),
        ([], [*NOTHING_ELSE, "-DLURNO_FUZZ=ON", "-DLURNO_STATIC=ON"], False,
         ["-DLURNO_STATIC=ON, but sanitized and fuzzing builds cannot be static"], None),
        ([], [*NOTHING_ELSE, "-DLURNO_STATIC=OFF", "-DLURNO_MUSL=ON"], False,
         ["-DLURNO_MUSL=ON, but lurno is not linked statically"], None),
        # A static build takes the static-link probe, but not the musl one:
        # a .deb is refused on either C library.
        ([], [*NOTHING_ELSE, "-DLURNO_PACKAGING=ON", "-DLURNO_STATIC=ON", "-DLURNO_MUSL=OFF",
              "-DLURNO_DEBIAN_FLAGS=ON"], False,
         ["-DLURNO_DEBIAN_FLAGS=ON, but a .deb comes from a native, unsanitized GCC or clang "
          "build linked as the system links"], None),
        # Google Benchmark is left to be found: the benchmarks configure
        # without the tests.
        (["GTest"], [*NOT_STATIC, "-DLURNO_TESTS=OFF"], True, [], "LURNO_TESTS is OFF"),
    ]

    def test_options_that_cannot_hold(self):
        for hidden, options, succeeds, says, never_says in self.CASES:
            with self.subTest(hidden=hidden, options=options):
                hide = [f"-DCMAKE_DISABLE_FIND_PACKAGE_{package}=TRUE" for package in hidden]
                code, output = configure(*hide, *options)
                self.assertEqual(code == 0, succeeds, output[-2000:])
                for line in says:
                    with self.subTest(says=line):
                        self.assertIn(line, " ".join(output.split()))
                if never_says:
                    self.assertNotIn(never_says, output)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("source", help="the project's source directory")
    parser.add_argument("--cmake", default="cmake", help="the cmake to run (default: cmake)")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.source, "CMakeLists.txt")):
        parser.error(f"{args.source} holds no CMakeLists.txt")
    global SOURCE, CMAKE
    SOURCE = os.path.abspath(args.source)
    CMAKE = args.cmake
    unittest.main(argv=[sys.argv[0]], verbosity=2)


if __name__ == "__main__":
    main()
