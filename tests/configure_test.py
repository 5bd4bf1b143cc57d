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


def configure(*options):
    with tempfile.TemporaryDirectory() as build:
        done = subprocess.run([CMAKE, "-S", SOURCE, "-B", build, *options],
                              capture_output=True, text=True, timeout=600)
        return done.returncode, done.stdout + done.stderr


class Configure(unittest.TestCase):
    CASES = [
        # (hidden package, option given, succeeds, what configure says)
        ("GTest", None, True, "LURNO_TESTS is OFF: GoogleTest is not installed (Debian package "
                              "libgtest-dev) (-DLURNO_TESTS=ON makes this an error)"),
        ("GTest", "-DLURNO_TESTS=ON", False, "-DLURNO_TESTS=ON, but GoogleTest is not installed "
                                             "(Debian package libgtest-dev); configure with "
                                             "-DLURNO_TESTS=OFF"),
        ("GTest", "-DLURNO_TESTS=OFF", True, None),
        ("benchmark", None, True, "LURNO_BENCH is OFF: Google Benchmark is not installed "
                                  "(Debian package libbenchmark-dev"),
        ("benchmark", "-DLURNO_BENCH=ON", False, "-DLURNO_BENCH=ON, but Google Benchmark is not "
                                                 "installed (Debian package libbenchmark-dev)"),
    ]

    def test_missing_packages(self):
        for hidden, option, succeeds, says in self.CASES:
            with self.subTest(hidden=hidden, option=option):
                options = [f"-DCMAKE_DISABLE_FIND_PACKAGE_{hidden}=TRUE"]
                options += [option] if option else []
                code, output = configure(*options)
                self.assertEqual(code == 0, succeeds, output[-2000:])
                if says:
                    self.assertIn(says, " ".join(output.split()))
                else:
                    self.assertNotIn(option[2:].split("=")[0] + " is OFF", output)

    # Every option alike: asked for and impossible fails with the reason; an
    # impossible default falls back with a status line.
    REQUESTS = [
        (["-DLURNO_SANITIZE=ON", "-DLURNO_STATIC=ON"], False,
         "-DLURNO_STATIC=ON, but sanitized and fuzzing builds cannot be static"),
        (["-DLURNO_SANITIZE=ON"], True,
         "LURNO_STATIC is OFF: sanitized and fuzzing builds cannot be static"),
        (["-DLURNO_STATIC=OFF", "-DLURNO_MUSL=ON"], False,
         "-DLURNO_MUSL=ON, but lurno is not linked statically"),
        (["-DLURNO_PACKAGING=ON", "-DLURNO_STATIC=ON", "-DLURNO_DEBIAN_FLAGS=ON"], False,
         "-DLURNO_DEBIAN_FLAGS=ON, but a .deb comes from a native, unsanitized GCC or clang "
         "build linked as the system links"),
    ]

    def test_impossible_requests(self):
        for options, succeeds, says in self.REQUESTS:
            with self.subTest(options=options):
                code, output = configure("-DLURNO_TESTS=OFF", "-DLURNO_BENCH=OFF", *options)
                self.assertEqual(code == 0, succeeds, output[-2000:])
                self.assertIn(says, " ".join(output.split()))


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
