#!/usr/bin/env python3
"""Fails on a function, variable or member of our own whose name is not
camelCase. Types and constants are written in PascalCase and are left alone;
so are the names the program's own description gives and the names a library
dictates, both listed in tools/given-names.txt.

Usage: tools/check-names.py [file ...]   (default: every C and C++ source)
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CHECKED_KINDS = {"function", "prototype", "member", "variable", "local", "parameter"}
TYPE_KINDS = {"class", "struct", "union", "enum", "enumerator", "typedef"}
CONSTANT = re.compile(r"\b(constexpr|const)\b")
ALIAS = re.compile(r"\busing\s+([A-Z]\w*)\s*=")


def given_names():
    names = set()
    for line in (ROOT / "tools" / "given-names.txt").read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            names.add(line)
    return names


def sources(argv):
    if argv:
        return argv
    listed = subprocess.run(["git", "ls-files", "*.cpp", "*.h", "*.c", ":!tests/data"],
                            cwd=ROOT, capture_output=True, text=True, check=True)
    return listed.stdout.split()


def tags(files):
    # -x prints one line per tag: name, kind, line, file, source line.
    run = subprocess.run(["ctags", "--languages=C++,C", "--langmap=C++:+.h", "--kinds-C++=+lpzN",
                          "-x", "-L", "-"], cwd=ROOT, input="\n".join(files), capture_output=True,
                         text=True, check=True)
    for line in run.stdout.splitlines():
        parts = line.split(None, 4)
        if len(parts) == 5:
            yield parts


def main(argv):
    files = sources(argv)
    all_tags = list(tags(files))
    types = {name for name, kind, *_ in all_tags if kind in TYPE_KINDS}
    for path in files:
        types.update(ALIAS.findall((ROOT / path).read_text(encoding="utf-8", errors="replace")))
    allowed = given_names()
    findings = []
    for name, kind, line, path, text in all_tags:
        if kind not in CHECKED_KINDS or not name[0].isupper():
            continue
        if name in types or name in allowed:
            continue
        if kind in {"member", "variable", "local"} and CONSTANT.search(text):
            continue
        findings.append(f"{path}:{line}: {kind} '{name}' is not camelCase: {text.strip()}")
    if findings:
        print("\n".join(sorted(set(findings))))
        print("Names of our own are camelCase (docs/ARCHITECTURE.md, Conventions); a name the "
              "program's own description gives goes on tools/given-names.txt.")
        return 1
    print(f"names: {len(files)} files, every function, variable and member camelCase or given.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
