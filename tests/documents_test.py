"""The documents beside the code against the messages the code prints.

Reads every "lurno: ..." line lurno can print from the sources in src/, with
its variable parts as placeholders (<reason>, <n>), and fails where one is
missing from a document that lists them: the man page lists them all;
README.md a failed run's; the Windows README.txt (docs/README-windows.txt.in)
those of a failed run that Windows can print, a placeholder there matching
the example words it gives. A line in those lists that lurno does not print
fails too. Usage errors and --help's text are left to tests/e2e/options.py.

It also holds what a failed run leaves in lurno.sol to one wording in each
place that says it: README.md, the man page, --help, the .deb's description
and README.txt.

  documents_test.py SOURCE_DIR"""

import argparse
import os
import re
import sys
from dataclasses import dataclass, field

# A failed run's lurno.sol, as every document words it.
FAILED_RUN_SOL = "empty (or untouched, when it could not be opened or is lurno.dat itself)"

# The variable parts of a message: the expression the source gives, and the
# placeholder the documents write for it.
PLACEHOLDERS = [
    (re.compile(r"(^|::)error_text\("), "reason"),  # the system's words for an error
    (re.compile(r"^reading\.number$"), "n"),  # the count as written in lurno.dat
    (re.compile(r"^file$"), "file"),  # LURNO_ASSERT's source file,
    (re.compile(r"^line$"), "line"),  # line
    (re.compile(r"^claim$"), "claim"),  # and claim
]

# Sources whose messages come from no run: the man page lists them, the
# READMEs, which list a failed run's messages, do not.
NOT_A_RUN = {
    "main.cpp": "--help or --version could not be written",
    "check.h": "a claim failed in a build with its checks on",
}
# Sources built for one system alone.
ONLY_ON = {"os_posix.cpp": "posix", "os_windows.cpp": "windows"}

TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<directive>\#(?:\\\n|[^\n])*)
  | (?P<raw>R"(?P<delimiter>[^(\s]*)\((?P<raw_text>.*?)\)(?P=delimiter)")
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<char>'(?:[^'\\\n]|\\.)*')
  | (?P<name>[A-Za-z_]\w*)
  | (?P<number>\d[\w.']*)
  | (?P<punct>::|<<|->|\S)
""", re.X | re.S)

ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\", '"': '"', "'": "'"}


@dataclass
class Token:
    kind: str  # name, string, number, punct
    text: str
    value: str  # a string literal's characters
    line: int


class Unreadable(Exception):
    """A message the test cannot read: it must learn its shape."""


def tokens_of(source):
    found = []
    position, line = 0, 1
    while position < len(source):
        match = TOKEN.match(source, position)
        if match is None:
            raise Unreadable(f"line {line}: cannot tokenize {source[position:position + 20]!r}")
        kind = match.lastgroup
        if kind == "raw":
            found.append(Token("string", match.group(), match.group("raw_text"), line))
        elif kind == "string":
            value = re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group()),
                           match.group()[1:-1])
            found.append(Token("string", match.group(), value, line))
        elif kind in ("name", "number", "punct", "char"):
            found.append(Token(kind, match.group(), "", line))
        line += match.group().count("\n")
        position = match.end()
    return found


def closing(tokens, start):
    """The index of the bracket that closes the one at start."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    depth = 0
    for i in range(start, len(tokens)):
        if tokens[i].text in pairs:
            depth += 1
        elif tokens[i].text in pairs.values():
            depth -= 1
            if depth == 0:
                return i
    raise Unreadable(f"line {tokens[start].line}: {tokens[start].text} is never closed")


def split_top(tokens, separator):
    """tokens split at each separator outside brackets."""
    parts, depth, current = [], 0, []
    for token in tokens:
        if token.text in "({[" and token.kind == "punct":
            depth += 1
        elif token.text in ")}]" and token.kind == "punct":
            depth -= 1
        if depth == 0 and token.text == separator:
            parts.append(current)
            current = []
        else:
            current.append(token)
    parts.append(current)
    return parts


def bodies(tokens, name):
    """The (start, end) token ranges of the bodies of the functions called name."""
    found = []
    for i, token in enumerate(tokens):
        if token.text == name and i + 1 < len(tokens) and tokens[i + 1].text == "(":
            after = closing(tokens, i + 1) + 1
            while after < len(tokens) and tokens[after].text in ("const", "noexcept"):
                after += 1
            if after < len(tokens) and tokens[after].text == "{":
                found.append((after, closing(tokens, after)))
    return found


def inside(index, ranges):
    return any(start <= index <= end for start, end in ranges)


@dataclass
class Message:
    parts: list  # text, or ("placeholder", name)
    sites: list = field(default_factory=list)
    run: bool = False  # printed by a failed run, not only by --help or a check
    source: str = ""  # the file of its last site
    systems: set = field(default_factory=set)

    @property
    def text(self):
        return "".join(p if isinstance(p, str) else f"<{p[1]}>" for p in self.parts)

    def pattern(self):
        """A line that gives example words where the placeholders are."""
        return re.compile("".join(re.escape(p) if isinstance(p, str) else ".+"
                                  for p in self.parts) + r"\Z")


def merged(parts):
    """Adjacent texts joined, so that equal messages compare equal."""
    out = []
    for part in parts:
        if isinstance(part, str) and out and isinstance(out[-1], str):
            out[-1] += part
        elif part != "":
            out.append(part)
    return out


def placeholder(expression, where):
    text = "".join(t.text for t in expression)
    for pattern, name in PLACEHOLDERS:
        if pattern.search(text):
            return ("placeholder", name)
    raise Unreadable(f"{where}: no placeholder is known for {text!r} in a message; "
                     "add it to PLACEHOLDERS as the documents write it")


def constants(tokens):
    """The text of each `const char* NAME = "..."` in the file."""
    found = {}
    for i in range(len(tokens) - 3):
        if (tokens[i].text == "*" and tokens[i + 1].kind == "name" and tokens[i + 2].text == "="
                and tokens[i + 3].kind == "string"):
            found.setdefault(tokens[i + 1].text, set()).add(tokens[i + 3].value)
    return {name: values.pop() for name, values in found.items() if len(values) == 1}


def part_of(expression, named, where):
    if not expression:
        raise Unreadable(f"{where}: an empty part of a message")
    if all(t.kind == "string" for t in expression):
        return "".join(t.value for t in expression)
    if len(expression) == 1 and expression[0].text in named:
        return named[expression[0].text]
    return placeholder(expression, where)


def messages_of(name, tokens, claimed):
    """The messages one source prints, each literal with "lurno:" it reads
    added to claimed. Raises Unreadable for a shape it does not know."""
    found = []
    named = constants(tokens)
    fail_bodies = bodies(tokens, "fail")

    def where(token):
        return f"src/{name}:{token.line}"

    # fail({part, ...}): one "lurno: " line of a failed run, its prefix
    # written in fail's own body.
    prefix = None
    for start, end in fail_bodies:
        literals = [i for i in range(start, end) if "lurno:" in tokens[i].value]
        if len(literals) != 1 or not any(t.text == "line_end" for t in tokens[start:end]):
            raise Unreadable(f"{where(tokens[start])}: fail() does not begin its line with one "
                             "\"lurno: \" literal and end it with os::line_end")
        prefix = tokens[literals[0]].value
        claimed.update(literals)
    for i, token in enumerate(tokens):
        if token.text != "fail" or i + 1 == len(tokens) or tokens[i + 1].text != "(":
            continue
        if closing(tokens, i + 1) + 1 in [start for start, _ in fail_bodies]:
            continue  # the definition
        if tokens[i + 2].text != "{" or prefix is None:
            raise Unreadable(f"{where(token)}: a call of fail() that is not fail({{part, ...}}) "
                             "with fail() defined in the same source")
        listed = tokens[i + 3:closing(tokens, i + 2)]
        parts = [part_of(p, named, where(token)) for p in split_top(listed, ",")]
        claimed.update(j for j in range(i, closing(tokens, i + 1)) if "lurno:" in tokens[j].value)
        found.append((merged([prefix] + parts), where(token)))

    usage_bodies = bodies(tokens, "write_usage_error")
    for i, token in enumerate(tokens):
        if "lurno:" not in token.value or i in claimed:
            continue
        if inside(i, usage_bodies):
            claimed.add(i)  # a usage error: tests/e2e/options.py holds it
        elif tokens[i - 1].text == "<<":
            # stream << "lurno: ..." << part ... << os::line_end;
            start = i - 1
            while tokens[start - 1].text not in (";", "{", "}"):
                start -= 1
            end = i
            while tokens[end].text != ";":
                end += 1
            operands = split_top(tokens[start:end], "<<")[1:]
            if not operands[-1] or operands[-1][-1].text != "line_end":
                raise Unreadable(f"{where(token)}: a message that does not end with os::line_end")
            parts = [part_of(p, named, where(token)) for p in operands[:-1]]
            claimed.update(j for j in range(start, end) if "lurno:" in tokens[j].value)
            found.append((merged(parts), where(token)))
        elif (tokens[i - 2].text == "stderr" and tokens[i - 4].text == "fprintf"
              and token.value.endswith("\n")):
            # fprintf(stderr, "lurno: ...%s...\n", argument, ...)
            listed = tokens[i + 2:closing(tokens, i - 3)]
            arguments = split_top(listed, ",") if listed else []
            pieces = re.split(r"(%[sd])", token.value[:-1])
            conversions = pieces[1::2]
            if "%" in "".join(pieces[::2]) or len(conversions) != len(arguments):
                raise Unreadable(f"{where(token)}: a format this test cannot read")
            parts = []
            for text, argument in zip(pieces[::2], arguments + [None]):
                parts.append(text)
                if argument is not None:
                    parts.append(placeholder(argument, where(token)))
            claimed.update([i, i - 2])
            found.append((merged(parts), where(token)))
        else:
            raise Unreadable(f"{where(token)}: {token.text} is a message of a shape this test "
                             "cannot read; teach documents_test.py to read it")
    return found


def standard_error_faults(name, tokens, claimed):
    """Every way to standard error but a message: each one names its place."""
    faults = []
    writers = bodies(tokens, "write_error")
    for i, token in enumerate(tokens):
        if token.kind != "name":
            continue
        place = f"src/{name}:{token.line}"
        if token.text in ("cerr", "clog", "perror"):
            faults.append(f"{place}: writes to standard error with {token.text}")
        elif token.text == "stderr" and i not in claimed:
            faults.append(f"{place}: writes to standard error other than a message's way")
        elif (token.text == "STD_ERROR_HANDLE" or token.text == "write" and i + 2 < len(tokens)
              and tokens[i + 2].text == "STDERR_FILENO") and not inside(i, writers):
            faults.append(f"{place}: writes to standard error outside os::write_error")
        elif (token.text == "write_error" and name != "message.h"
              and tokens[i - 1].text != "void"):
            faults.append(f"{place}: calls os::write_error, not through a message")
    return faults


def read_sources(source):
    """The messages, merged by their text, and the faults of reading them."""
    messages, faults = {}, []
    folder = os.path.join(source, "src")
    for name in sorted(os.listdir(folder)):
        if not name.endswith((".cpp", ".h")):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as file:
            text = file.read()
        claimed = set()
        try:
            tokens = tokens_of(text)
            found = messages_of(name, tokens, claimed)
        except Unreadable as fault:
            faults.append(f"src/{name}: {fault}" if not str(fault).startswith("src/")
                          else str(fault))
            continue
        faults += standard_error_faults(name, tokens, claimed)
        for parts, site in found:
            message = messages.setdefault(Message(parts).text, Message(parts))
            message.sites.append(site)
            message.run |= name not in NOT_A_RUN
            message.source = name
            message.systems |= {ONLY_ON[name]} if name in ONLY_ON else {"posix", "windows"}
    if not faults and not any(m.run for m in messages.values()):
        faults.append("found no message of a failed run in src/: the test reads nothing")
    return list(messages.values()), faults


# The man page, from its roff source: a line as a reader sees it, italics as
# <placeholders>.
ROFF_NAMED = {"lq": "\u201c", "rq": "\u201d", "bu": "\u2022", "em": "\u2014", "aq": "'"}
ROFF_FONTS = {"B": "B", "I": "I", "R": "R", "P": "R"}


def roff_pieces(text, font):
    """(font, text) pieces of roff text that starts in font."""
    pieces, chars, i = [], [], 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            chars.append(c)
            i += 1
            continue
        escape = text[i + 1]
        if escape == "f":
            pieces.append((font, "".join(chars)))
            chars = []
            font = ROFF_FONTS.get(text[i + 2], "R")
            i += 3
        elif escape == "(":
            chars.append(ROFF_NAMED.get(text[i + 2:i + 4], "?"))
            i += 4
        else:
            chars.append({"-": "-", "e": "\\", "&": "", " ": " "}.get(escape, escape))
            i += 2
    pieces.append((font, "".join(chars)))
    return pieces


def roff_join(pieces):
    out = []
    for font, text in pieces:
        out.append(f"<{text}>" if font == "I" and text else text)
    return "".join(out)


def roff_lines(source):
    """Each line of the page as read; a macro that is no font's, empty."""
    lines = []
    for line in source.splitlines():
        if line.startswith(".\\\"") or line.startswith("'\\\""):
            continue
        if not line.startswith("."):
            lines.append(roff_join(roff_pieces(line, "R")))
            continue
        macro, _, rest = line[1:].partition(" ")
        arguments = [a.group(1).replace('""', '"') if a.group(1) is not None else a.group(2)
                     for a in re.finditer(r'"((?:[^"]|"")*)"?|(\S+)', rest)]
        if macro in ("B", "I"):
            lines.append(roff_join(roff_pieces(" ".join(arguments), macro)))
        elif len(macro) == 2 and set(macro) <= set("BIR"):
            pieces = []
            for n, argument in enumerate(arguments):
                pieces += roff_pieces(argument, macro[n % 2])
            lines.append(roff_join(pieces))
        else:
            lines.append("")
    return lines


def read(source, path):
    with open(os.path.join(source, path), encoding="utf-8") as file:
        return file.read()


def help_text(main_source):
    """--help's words: the literals of main.cpp's usage."""
    tokens = tokens_of(main_source)
    for i, token in enumerate(tokens):
        if token.text == "usage" and tokens[i + 1].text == "=":
            end = next(j for j in range(i, len(tokens)) if tokens[j].text == ";")
            return " ".join(t.value for t in tokens[i:end] if t.kind == "string")
    return ""


def deb_description(packaging):
    found = re.search(r'set\(CPACK_PACKAGE_DESCRIPTION\s+"((?:[^"\\]|\\.)*)"\)', packaging)
    return found.group(1) if found else ""


def sol_faults(name, paragraphs):
    """Whether the text says a failed run leaves lurno.sol FAILED_RUN_SOL,
    and nowhere else says it empty."""
    faults = []
    flat = [" ".join(p.replace("`", "").split()) for p in paragraphs]
    if not any(FAILED_RUN_SOL in p for p in flat):
        faults.append(f"{name} does not say that a failed run leaves lurno.sol "
                      f"\"{FAILED_RUN_SOL}\"")
    for paragraph in flat:
        for sentence in re.split(r"(?<=[.:;])\s+", paragraph):
            if not re.search(r"lurno\.sol|fail", sentence):
                continue
            for empty in re.finditer(r"\bempty\b", sentence):
                if not sentence.startswith(FAILED_RUN_SOL, empty.start()):
                    faults.append(f"{name} says otherwise of a failed run's lurno.sol: "
                                  f"\"{sentence}\"")
    return faults


def paragraphs_of(lines):
    return "\n".join(lines).split("\n\n")


def exact(message, line):
    return line == message.text


def by_example(message, line):
    return message.pattern().match(line) is not None


def document_faults(name, lines, messages, matches):
    """A message missing from the document's lines, or a line that names
    one lurno does not print. A line that names an option is a usage error's,
    left to tests/e2e/options.py."""
    faults = []
    stripped = [line.strip() for line in lines]
    for message in messages:
        if not any(matches(message, line) for line in stripped):
            faults.append(f"{name} lacks the message \"{message.text}\" "
                          f"({', '.join(message.sites)})")
    for line in stripped:
        if line.startswith("lurno: ") and "option" not in line and not any(
                matches(message, line) for message in messages):
            faults.append(f"{name} lists \"{line}\", which lurno does not print")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                      formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source", help="the project's source directory")
    source = parser.parse_args().source

    messages, faults = read_sources(source)
    run = [m for m in messages if m.run]
    on_windows = [m for m in run if "windows" in m.systems]

    man_name, man = "the man page (docs/lurno.1.in)", roff_lines(read(source, "docs/lurno.1.in"))
    readme = read(source, "README.md").splitlines()
    windows_name = "README.txt (docs/README-windows.txt.in)"
    windows = read(source, "docs/README-windows.txt.in").splitlines()
    if not faults:
        faults += document_faults(man_name, man, messages, exact)
        faults += document_faults("README.md", readme, run, exact)
        faults += document_faults(windows_name, windows, on_windows, by_example)

    faults += sol_faults(man_name, paragraphs_of(man))
    faults += sol_faults("README.md", paragraphs_of(readme))
    faults += sol_faults(windows_name, paragraphs_of(windows))
    faults += sol_faults("--help (src/main.cpp)", [help_text(read(source, "src/main.cpp"))])
    faults += sol_faults("the .deb's description (cmake/packaging.cmake)",
                         [deb_description(read(source, "cmake/packaging.cmake"))])

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(messages)} messages in the man page, {len(run)} in README.md, "
          f"{len(on_windows)} in README.txt; a failed run's lurno.sol worded alike in five places")
    for message in messages:
        only = "" if message.run else f" (the man page's alone: {NOT_A_RUN[message.source]})"
        print(f"  {message.text}{only}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
