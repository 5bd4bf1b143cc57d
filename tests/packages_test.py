"""Checks what cpack made in a build directory, as a user or Debian would
find it: one check per run, named on the command line, each failing with
what it found.

  packages_test.py CHECK --build DIR --source DIR --version VERSION [--wine WINE]

cpack        the fixture: cpack, after removing the packages of an earlier run
release      this is a release: CHANGELOG.md holds no entry under
             [Unreleased], and dates this version (the man page and the
             Debian changelog take the day from there)
zip.files    cpack made lurno-VERSION-win64.zip alone, holding lurno.exe,
             LICENSE.txt, README.txt and lurno.dat in one folder
zip.texts    every text file in the zip ends each line with CR LF, and a
             line of = or - underlines the line above it to its length
zip.run      the unzipped lurno.exe, under wine, on the zip's lurno.dat
deb.contents the .deb holds lurno, its man page and Debian's documents
deb.version  the .deb is VERSION-REVISION, and so is its Debian changelog's head
deb.lintian  lintian --pedantic -I reports no tag at all
deb.run      the unpacked lurno on the sample
sources      cpack's source packages are the .tar.gz and the .tar.xz alone"""

import argparse
import glob
import gzip
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile


def fail(text):
    sys.exit(f"FAIL: {text}")


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def read_if_there(path, mode):
    if not os.path.exists(path):
        return None
    with open(path, mode) as file:
        return file.read()


def expected_term(source):
    """t(n) for the sample's count, by Python's integers."""
    with open(os.path.join(source, "examples", "lurno.dat")) as sample:
        count = int(sample.read())
    a, b = 1, 2
    for _ in range(count - 1):
        a, b = b, a + b
    return count, str(a)


def only_package(build, pattern):
    found = sorted(os.path.basename(p) for p in glob.glob(os.path.join(build, pattern)))
    if len(found) != 1:
        fail(f"{build} holds {found or 'nothing'} for {pattern}, not one package")
    return os.path.join(build, found[0])


def make_packages(args):
    for pattern in ("*.zip", "*.deb", "*.tar.*"):
        for old in glob.glob(os.path.join(args.build, pattern)):
            if "-Source." not in old:
                os.remove(old)
    subprocess.run([args.cpack], cwd=args.build, check=True)


def check_release(args):
    # cmake/version.cmake gave the build its version from CHANGELOG.md.
    if "+dev" in args.version:
        fail(f"{args.version} is a development build: CHANGELOG.md holds entries under "
             "'## [Unreleased]', which a release dates")
    with open(os.path.join(args.source, "CHANGELOG.md")) as changelog:
        text = changelog.read()
    version = re.escape(args.version)
    dated = re.search(rf"^## \[{version}\] - \d{{4}}-\d{{2}}-\d{{2}}$", text, re.M)
    if not dated:
        fail(f"no dated CHANGELOG heading for {args.version} ('## [{args.version}] - YYYY-MM-DD')")
    print(dated[0])


def zip_path(args):
    made = sorted(os.path.basename(p) for pattern in ("*.zip", "*.deb", "*.tar.*")
                  for p in glob.glob(os.path.join(args.build, pattern)))
    wanted = f"lurno-{args.version}-win64.zip"
    if made != [wanted]:
        fail(f"cpack in {args.build} made {made}, not {wanted} alone")
    return os.path.join(args.build, wanted)


def check_zip_files(args):
    folder = f"lurno-{args.version}-win64/"
    with zipfile.ZipFile(zip_path(args)) as archive:
        names = sorted(name for name in archive.namelist() if not name.endswith("/"))
    wanted = [folder + name for name in ("LICENSE.txt", "README.txt", "lurno.dat", "lurno.exe")]
    if names != wanted:
        fail(f"the zip holds {names}, not {wanted}")
    print("\n".join(names))


def check_zip_texts(args):
    texts = []
    with zipfile.ZipFile(zip_path(args)) as archive:
        for name in sorted(archive.namelist()):
            data = archive.read(name)
            if name.endswith("/") or b"\0" in data:
                continue
            texts.append(os.path.basename(name))
            lines = data.split(b"\r\n")
            if lines.pop() != b"" or any(b"\r" in line or b"\n" in line for line in lines):
                fail(f"{name} has a line that does not end with CR LF")
            for number, (above, line) in enumerate(zip(lines, lines[1:]), 2):
                if re.fullmatch(rb"=+|-+", line) and len(line) != len(above):
                    fail(f"{name}, line {number}: an underline of {len(line)} under a line "
                         f"of {len(above)}")
            print(f"{name}: {len(lines)} lines, each ending with CR LF")
    if texts != ["LICENSE.txt", "README.txt", "lurno.dat"]:
        fail(f"the text files in the zip are {texts}, not LICENSE.txt, README.txt, lurno.dat")


def check_zip_run(args):
    count, term = expected_term(args.source)
    with tempfile.TemporaryDirectory() as unzipped:
        with zipfile.ZipFile(zip_path(args)) as archive:
            archive.extractall(unzipped)
        folder = os.path.join(unzipped, f"lurno-{args.version}-win64")
        # As a Windows user tries it: the zip's own sample, in the unzipped folder.
        done = subprocess.run([args.wine, "./lurno.exe"], cwd=folder)
        answer = os.path.join(folder, "lurno.sol")
        wrote = read_if_there(answer, "rb")
    if done.returncode != 0:
        fail(f"the unzipped lurno.exe ended with status {done.returncode}")
    if wrote != term.encode() + b"\r\n":
        fail(f"the unzipped lurno.exe wrote {wrote!r}, not t({count}) = {term} and CR LF")
    print(f"the unzipped lurno.exe on the zip's lurno.dat wrote t({count}) = {term}")


def deb_path(args):
    return only_package(args.build, "lurno_*.deb")


def deb_file(deb, name):
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True,
                          capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tree:
        return tree.extractfile(name).read()


def check_deb_contents(args):
    deb = deb_path(args)
    contents = run("dpkg-deb", "-c", deb)
    print(contents)
    for name in ("./usr/bin/lurno", "./usr/share/man/man1/lurno.1.gz",
                 "./usr/share/doc/lurno/copyright", "./usr/share/doc/lurno/changelog.gz",
                 "./usr/share/doc/lurno/changelog.Debian.gz"):
        if not re.search(rf" {re.escape(name)}$", contents, re.M):
            fail(f"{deb} lacks {name}")


def check_deb_version(args):
    deb = deb_path(args)
    print(run("dpkg-deb", "-f", deb, "Version", "Depends", "Maintainer"))
    package_version = run("dpkg-deb", "-f", deb, "Version").strip()
    if not package_version.startswith(args.version + "-"):
        fail(f"{deb} is version {package_version}, not {args.version}-REVISION")
    changelog = gzip.decompress(deb_file(deb, "./usr/share/doc/lurno/changelog.Debian.gz"))
    head = changelog.decode().split("\n", 1)[0]
    print(head)
    if not head.startswith(f"lurno ({package_version}) "):
        fail(f"changelog.Debian.gz begins '{head}', not with {package_version}")


def check_deb_lintian(args):
    deb = deb_path(args)
    done = subprocess.run(["lintian", "--pedantic", "-I", "--tag-display-limit", "0", deb],
                          capture_output=True, text=True)
    said = [line for line in (done.stdout + done.stderr).splitlines()
            if "running with root privileges" not in line]
    print("\n".join(said))
    # Any tag, down to pedantic and informational ones, fails.
    if any(re.match(r"[EWIPXCO]: ", line) for line in said) or done.returncode not in (0, 1):
        fail(f"lintian --pedantic -I tags {deb} (status {done.returncode})")
    print("lintian --pedantic -I: no tag")


def check_deb_run(args):
    count, term = expected_term(args.source)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["dpkg-deb", "-x", deb_path(args), os.path.join(work, "unpacked")],
                       check=True)
        sample = os.path.join(work, "sample")
        os.mkdir(sample)
        with open(os.path.join(args.source, "examples", "lurno.dat"), "rb") as given:
            with open(os.path.join(sample, "lurno.dat"), "wb") as copy:
                copy.write(given.read())
        done = subprocess.run([os.path.join(work, "unpacked", "usr", "bin", "lurno")],
                              cwd=sample)
        answer = os.path.join(sample, "lurno.sol")
        wrote = read_if_there(answer, "r")
    if done.returncode != 0:
        fail(f"the unpacked lurno ended with status {done.returncode}")
    if wrote != term + "\n":
        fail(f"the unpacked lurno wrote {wrote!r}, not t({count}) = {term}")
    print(f"the unpacked lurno wrote t({count}) = {term}")


def check_sources(args):
    for old in glob.glob(os.path.join(args.build, "lurno-*-Source.*")):
        os.remove(old)
    subprocess.run([args.cpack, "--config", "CPackSourceConfig.cmake"], cwd=args.build, check=True)
    made = sorted(os.path.basename(p)
                  for p in glob.glob(os.path.join(args.build, "lurno-*-Source.*")))
    wanted = [f"lurno-{args.version}-Source.tar.gz", f"lurno-{args.version}-Source.tar.xz"]
    if made != wanted:
        fail(f"the source packages are {made}, not {wanted}")
    print("source packages:", " ".join(made))


CHECKS = {"cpack": make_packages, "release": check_release, "zip.files": check_zip_files,
          "zip.texts": check_zip_texts, "zip.run": check_zip_run,
          "deb.contents": check_deb_contents, "deb.version": check_deb_version,
          "deb.lintian": check_deb_lintian, "deb.run": check_deb_run, "sources": check_sources}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=CHECKS)
    parser.add_argument("--build", required=True, help="the build directory cpack ran in")
    parser.add_argument("--source", required=True, help="the source directory")
    parser.add_argument("--version", required=True, help="lurno's version, as --version says it")
    parser.add_argument("--wine", default="wine64", help="the wine that runs lurno.exe")
    parser.add_argument("--cpack", default="cpack", help="the cpack to run")
    args = parser.parse_args()
    CHECKS[args.check](args)


if __name__ == "__main__":
    main()
