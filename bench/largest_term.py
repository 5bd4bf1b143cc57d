#!/usr/bin/env python3
"""Writes a C header holding the decimal text of t(47845), the largest term
lurno writes, computed with Python's integers: the answer that the I/O
limit (bench/floor.c built as io_limit) writes from memory.

    largest_term.py OUTPUT.h"""

import sys

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)

MAX_COUNT = 47845


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: largest_term.py OUTPUT.h")
    a, b = 1, 2
    for _ in range(MAX_COUNT - 1):
        a, b = b, a + b
    text = str(a)
    lines = [text[i:i + 100] for i in range(0, len(text), 100)]
    with open(sys.argv[1], "w") as f:
        f.write(f"/* t({MAX_COUNT}), {len(text)} digits, made by bench/largest_term.py. */\n")
        f.write("static const char largest_term[] =\n")
        f.write("".join(f'    "{line}"\n' for line in lines))
        f.write('    "\\n";\n')


if __name__ == "__main__":
    main()
