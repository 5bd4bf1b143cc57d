#!/usr/bin/env python3
"""Writes the package's Debian changelog from CHANGELOG.md: each release,
headed "## [VERSION] - YYYY-MM-DD", becomes an entry; its "### Added",
"### Changed", ... groups become bullets, their "- " items sub-bullets
(a release without groups gives its items as bullets). "## [Unreleased]"
is left out: no package has it.

  debian_changelog.py CHANGELOG.md OUTPUT PACKAGE "NAME <ADDRESS>" VERSION REVISION

VERSION, the version being built, must be the newest release; its entry is
headed VERSION-REVISION, as the package is."""

import datetime
import email.utils
import re
import sys
import textwrap

# lurno's packages up to 1.3 were versioned without a Debian revision, as
# if native to Debian; from 1.4 on, each release is first packaged as
# VERSION-1.
FIRST_WITH_REVISION = (1, 4)


def entries(markdown):
    """(version, date, [(group, [items])]) for each release, newest first;
    group is None for items under no "### " heading."""
    found = []
    release = None
    for line in markdown.splitlines():
        if line.startswith("## "):
            heading = re.fullmatch(r"## \[(\d+(?:\.\d+)*)\] - (\d{4}-\d{2}-\d{2})", line)
            release = None
            if heading:
                release = (heading[1], datetime.date.fromisoformat(heading[2]), [])
                found.append(release)
            elif not re.fullmatch(r"## \[Unreleased\]", line):
                sys.exit(f"{sys.argv[0]}: a heading neither '## [Unreleased]' nor "
                         f"'## [VERSION] - YYYY-MM-DD': {line}")
        elif release is None:
            continue
        elif line.startswith("### "):
            release[2].append((line[4:].strip(), []))
        elif line.startswith("- "):
            if not release[2]:
                release[2].append((None, []))
            release[2][-1][1].append(line[2:])
        elif line.startswith("  ") and release[2] and release[2][-1][1]:
            release[2][-1][1][-1] += " " + line.strip()
    return found


def times(sections):
    """A time for each section. CHANGELOG.md gives days only; releases of one
    day are put an hour apart from noon, the oldest first, so that every
    entry is newer than the one before it, as Debian's tools ask."""
    result = []
    for index, (_, date, _) in enumerate(sections):
        same_day_older = sum(1 for _, other, _ in sections[index + 1:] if other == date)
        result.append(datetime.datetime.combine(date, datetime.time(12 + same_day_older),
                                                datetime.timezone.utc))
    return result


def package_version(version, newest, revision):
    if newest:
        return f"{version}-{revision}"
    if tuple(int(part) for part in version.split(".")) >= FIRST_WITH_REVISION:
        return f"{version}-1"
    return version


def bullet(text, first, rest):
    return textwrap.fill(text, width=78, initial_indent=first, subsequent_indent=rest,
                         break_on_hyphens=False) + "\n"


def main():
    if len(sys.argv) != 7:
        sys.exit(f"usage: {sys.argv[0]} CHANGELOG.md OUTPUT PACKAGE MAINTAINER VERSION REVISION")
    source, output, package, maintainer, built, revision = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        sections = entries(f.read())
    if not sections:
        sys.exit(f"{sys.argv[0]}: {source} has no release headed '## [VERSION] - YYYY-MM-DD'")
    if sections[0][0] != built:
        sys.exit(f"{sys.argv[0]}: the newest release in {source} is {sections[0][0]}, "
                 f"not {built}, the version being built")
    text = ""
    for index, ((version, _, groups), when) in enumerate(zip(sections, times(sections))):
        text += (f"{package} ({package_version(version, index == 0, revision)}) unstable; "
                 "urgency=medium\n\n")
        for group, items in groups:
            if group is None:
                text += "".join(bullet(item, "  * ", "    ") for item in items)
            else:
                text += f"  * {group}:\n"
                text += "".join(bullet(item, "    - ", "      ") for item in items)
        text += f"\n -- {maintainer}  {email.utils.format_datetime(when)}\n\n"
    with open(output, "w", encoding="utf-8") as f:
        f.write(text.rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
