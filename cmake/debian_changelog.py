#!/usr/bin/env python3
"""Writes the package's Debian changelog from CHANGELOG.md: each section
headed "## VERSION (YYYY-MM-DD)" becomes an entry, its "- " items bullets.

  debian_changelog.py CHANGELOG.md changelog PACKAGE "NAME <ADDRESS>\""""

import datetime
import email.utils
import re
import sys
import textwrap


def entries(markdown):
    """(version, date, [items]) for each dated section, newest first."""
    found = []
    for line in markdown.splitlines():
        heading = re.fullmatch(r"## (\S+) \((\d{4}-\d{2}-\d{2})\)", line)
        if heading:
            found.append((heading[1], datetime.date.fromisoformat(heading[2]), []))
        elif found and line.startswith("- "):
            found[-1][2].append(line[2:])
        elif found and line.startswith("  ") and found[-1][2]:
            found[-1][2][-1] += " " + line.strip()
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


def main():
    if len(sys.argv) != 5:
        sys.exit(f"usage: {sys.argv[0]} CHANGELOG.md OUTPUT PACKAGE MAINTAINER")
    source, output, package, maintainer = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        sections = entries(f.read())
    if not sections:
        sys.exit(f"{sys.argv[0]}: {source} has no section headed '## VERSION (YYYY-MM-DD)'")
    text = ""
    for (version, _, items), when in zip(sections, times(sections)):
        text += f"{package} ({version}) unstable; urgency=medium\n\n"
        for item in items:
            text += textwrap.fill(item, width=78, initial_indent="  * ",
                                  subsequent_indent="    ", break_on_hyphens=False) + "\n"
        text += f"\n -- {maintainer}  {email.utils.format_datetime(when)}\n\n"
    with open(output, "w", encoding="utf-8") as f:
        f.write(text.rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
