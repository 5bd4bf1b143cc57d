"""The version cmake/version.cmake works out for a table of source trees:
CHANGELOG.md with and without entries under [Unreleased], in a git
checkout, outside one, and unpacked inside another project's checkout,
with the man page's date; a build configured in a checkout takes the next
commit's version; and package.release passes a release alone.

  version_test.py SOURCE [--cmake CMAKE] [--git GIT]

Without --git, the cases that need a checkout are skipped."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
CMAKE = "cmake"
GIT = None

RELEASE = "## [2.7] - 2026-01-02\n\n### Added\n\n- A thing.\n"
EMPTY = "# Changelog\n\nWhat changed.\n\n## [Unreleased]\n\n" + RELEASE
HEADINGS_ONLY = "## [Unreleased]\n\n### Added\n\n### Fixed\n\n" + RELEASE
ENTRY = "## [Unreleased]\n\n### Fixed\n\n- A fix.\n\n" + RELEASE
PROSE = "## [Unreleased]\nA sentence, under no group.\n" + RELEASE
NO_RELEASE_YET = "# Changelog\n\n## [Unreleased]\n\n- The first thing."  # no last line end
UNRELEASED_LAST = "# Changelog\n\n## [Unreleased]"  # no last line end
NO_UNRELEASED = RELEASE


def git(directory, *arguments):
    return subprocess.run([GIT, "-C", directory, "-c", "user.name=lurno test",
                           "-c", "user.email=test@lurno.invalid", "-c", "commit.gpgsign=false",
                           *arguments],
                          check=True, capture_output=True, text=True).stdout.strip()


def commit(directory, message):
    git(directory, "add", "-A")
    git(directory, "commit", "-q", "-m", message)
    return git(directory, "rev-parse", "HEAD")[:7]


def make_tree(directory, changelog):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.21)\n"
                "project(lurno VERSION 2.7 LANGUAGES NONE)\n")
    with open(os.path.join(directory, "CHANGELOG.md"), "w") as f:
        f.write(changelog)


class Version(unittest.TestCase):
    # (CHANGELOG.md, where the tree is, the version: {commit} is the
    # checkout's, the man page's date)
    CASES = [
        (EMPTY, "alone", "2.7", "2026-01-02"),
        (HEADINGS_ONLY, "alone", "2.7", "2026-01-02"),
        (NO_UNRELEASED, "alone", "2.7", "2026-01-02"),
        (UNRELEASED_LAST, "alone", "2.7", "unreleased"),
        (EMPTY, "checkout", "2.7", "2026-01-02"),
        (ENTRY, "alone", "2.7+dev", "unreleased"),
        (PROSE, "alone", "2.7+dev", "unreleased"),
        (NO_RELEASE_YET, "alone", "2.7+dev", "unreleased"),
        (ENTRY, "checkout", "2.7+dev.g{commit}", "unreleased"),
        (ENTRY, "inside another checkout", "2.7+dev", "unreleased"),
    ]

    def version_of(self, tree, say="version"):
        done = subprocess.run([CMAKE, f"-DSOURCE={tree}", f"-DSAY={say}", "-P",
                               os.path.join(SOURCE, "cmake", "version.cmake")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        return done.stdout

    def test_a_table_of_trees(self):
        for changelog, where, expected, date in self.CASES:
            with self.subTest(changelog=changelog, where=where):
                if where != "alone" and not GIT:
                    self.skipTest("no git given (--git)")
                with tempfile.TemporaryDirectory() as work:
                    tree = work
                    if where == "inside another checkout":
                        git(work, "init", "-q")
                        tree = os.path.join(work, "lurno-2.7+dev")
                    make_tree(tree, changelog)
                    if where != "alone":
                        if where == "checkout":
                            git(tree, "init", "-q")
                        expected = expected.format(commit=commit(work, "a change"))
                    self.assertEqual(self.version_of(tree), expected + "\n")
                    self.assertEqual(self.version_of(tree, "date"), date + "\n")

    def test_the_release_check_passes_a_release_alone(self):
        # (CHANGELOG.md, the version the build says, whether package.release passes)
        for changelog, version, passes in [(EMPTY, "2.7", True), (ENTRY, "2.7+dev", False),
                                           (UNRELEASED_LAST, "2.7", False)]:
            with self.subTest(changelog=changelog, version=version):
                with tempfile.TemporaryDirectory() as tree:
                    make_tree(tree, changelog)
                    done = subprocess.run(
                        [sys.executable, os.path.join(SOURCE, "tests", "packages_test.py"),
                         "release", "--build", tree, "--source", tree, "--version", version],
                        capture_output=True, text=True, timeout=60)
                    self.assertEqual(done.returncode == 0, passes, done.stdout + done.stderr)

    def test_a_new_commit_reconfigures(self):
        if not GIT:
            self.skipTest("no git given (--git)")
        with tempfile.TemporaryDirectory() as work:
            tree = os.path.join(work, "source")
            make_tree(tree, ENTRY)
            with open(os.path.join(tree, "CMakeLists.txt"), "a") as f:
                f.write(f'include("{os.path.join(SOURCE, "cmake", "version.cmake")}")\n'
                        "lurno_version(${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})\n"
                        "set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "
                        "${LURNO_VERSION_DEPENDS})\n"
                        "file(WRITE ${PROJECT_BINARY_DIR}/said ${LURNO_VERSION})\n")
            git(tree, "init", "-q")
            first = commit(tree, "first")
            build = os.path.join(work, "build")
            subprocess.run([CMAKE, "-S", tree, "-B", build], check=True, capture_output=True)
            said = os.path.join(build, "said")
            with open(said) as f:
                self.assertEqual(f.read(), f"2.7+dev.g{first}")
            with open(os.path.join(tree, "new"), "w") as f:
                f.write("new\n")
            second = commit(tree, "second")
            subprocess.run([CMAKE, "--build", build], check=True, capture_output=True)
            with open(said) as f:
                self.assertEqual(f.read(), f"2.7+dev.g{second}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source", help="the project's source directory")
    parser.add_argument("--cmake", default="cmake", help="the cmake to run (default: cmake)")
    parser.add_argument("--git", help="the git to make checkouts with")
    args = parser.parse_args()
    global SOURCE, CMAKE, GIT
    SOURCE = os.path.abspath(args.source)
    CMAKE = args.cmake
    GIT = args.git
    unittest.main(argv=[sys.argv[0]], verbosity=2)


if __name__ == "__main__":
    main()
