"""The object code of the arithmetic: the kernel built for AVX2 defines no
code the linker could merge with another source's copy (a weak symbol,
such as an instantiation of a template of the standard library), through
which its instructions could reach code that runs on any CPU; and no
other object of the program holds an AVX2 or AVX-512 instruction (a VEX or EVEX one: a mnemonic that begins with v, or a
ymm, zmm or mask register).

  object_code.py --nm NM --objdump OBJDUMP OBJECT..."""

import argparse
import os
import re
import subprocess
import sys

TARGETED = re.compile(r"basecase_avx2\.cpp\.o(bj)?$")
VECTOR = re.compile(r"\s(v[a-z0-9]+)\s|%[yz]mm\d|%k[0-7]\b")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()
    faults = []
    targeted = [o for o in args.objects if TARGETED.search(o)]
    if len(targeted) != 1:
        faults.append(f"expected the AVX2 object among {args.objects}")
    for path in args.objects:
        name = os.path.basename(path)
        if path in targeted:
            symbols = subprocess.run([args.nm, "--defined-only", "-C", path], check=True,
                                     capture_output=True, text=True).stdout.splitlines()
            merged = [line for line in symbols if line.split()[1:2] == ["W"]]
            faults += [f"{name}: a symbol the linker may merge: {line}" for line in merged]
        else:
            code = subprocess.run([args.objdump, "-d", "--no-show-raw-insn", path], check=True,
                                  capture_output=True, text=True).stdout
            found = [line.strip() for line in code.splitlines() if VECTOR.search(line)]
            faults += [f"{name}: an AVX instruction: {line}" for line in found[:5]]
    for fault in faults:
        print(fault)
    print(f"{len(args.objects)} objects, {len(targeted)} built for AVX2: "
          f"{'no fault' if not faults else f'{len(faults)} faults'}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
