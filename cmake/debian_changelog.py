#!/usr/bin/env python3
"""Writes the package's Debian changelog from CHANGELOG.md: each release,
headed "## [VERSION] - YYYY-MM-DD", becomes an entry; its "### Added",
"### Changed", ... groups become bullets, their "- " items sub-bullets
(a release without groups gives its items as bullets).

  debian_changelog.py CHANGELOG.md OUTPUT PACKAGE "NAME <ADDRESS>" VERSION REVISION

VERSION, the version being built, must be the newest release; its entry is
headed VERSION-REVISION, as the package is. A development build's VERSION
is that release's followed by "+" (as 1.4+dev.g3fe65e3): the entries under
"## [Unreleased]" head the changelog, as VERSION-REVISION, UNRELEASED, at
the time it is made. Otherwise "## [Unreleased]" is left out."""

import datetime
import email.utils
import os
import re
import sys
import textwrap
import time

# lurno's packages up to 1.3 were versioned without a Debian revision, as
# if native to Debian; from 1.4 on, each release is first packaged as
# VERSION-1.
FIRST_WITH_REVISION = (1, 4)


def entries(markdown):
    """(version, date, [(group, [items])]) for each release, newest first,
    and the [(group, [items])] under "## [Unreleased]"; group is None for
    items under no "### " heading."""
    found = []
    unreleased = []
    release = None
    for line in markdown.splitlines():
        if line.startswith("## "):
            heading = re.fullmatch(r"## \[(\d+(?:\.\d+)*)\] - (\d{4}-\d{2}-\d{2})", line)
            release = None
            if heading:
                release = (heading[1], datetime.date.fromisoformat(heading[2]), [])
                found.append(release)
            elif re.fullmatch(r"## \[Unreleased\]", line):
                release = (None, None, unreleased)
            else:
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
    return found, unreleased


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
        sections, unreleased = entries(f.read())
    if not sections:
        sys.exit(f"{sys.argv[0]}: {source} has no release headed '## [VERSION] - YYYY-MM-DD'")
    release, development, _ = built.partition("+")
    if sections[0][0] != release:
        sys.exit(f"{sys.argv[0]}: the newest release in {source} is {sections[0][0]}, "
                 f"not {release}, the release of the version being built ({built})")
    # (package version, distribution, time, groups) for each entry, newest first.
    heads = [(package_version(version, index == 0 and not development, revision), "unstable",
              when, groups)
             for index, ((version, _, groups), when) in enumerate(zip(sections, times(sections)))]
    if development:
        groups = [(group, items) for group, items in unreleased if items]
        if not groups:
            sys.exit(f"{sys.argv[0]}: {built} is a development build, but {source} has no "
                     "entry under '## [Unreleased]'")
        # Made now, or at the time reproducible builds set for the sources.
        made = int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))
        heads.insert(0, (f"{built}-{revision}", "UNRELEASED",
                         datetime.datetime.fromtimestamp(made, datetime.timezone.utc), groups))
    text = ""
    for version, distribution, when, groups in heads:
        text += f"{package} ({version}) {distribution}; urgency=medium\n\n"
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
