#!/usr/bin/env python3
"""Checks that log lines and notices name the function they are written in through the
compiler (QV_HERE of core/function_name.h, or __func__), never through a name typed by hand,
which goes stale when the function is renamed or moved.

Refused in src/: a string literal given as the function of a log line (the text before
__LINE__, the second argument of NOTICE or DEVICE_LOG), and any literal shaped like a
function's name, "Class::method". A call may run over several lines: the label or __LINE__
on the next line is found all the same, and the line the call starts on is named.

Prints file:line for each and exits with 1 when there is one.
"""
import os
import re
import sys

from source_files import source_files

ALLOWED = {"core/function_name.h"}
# A literal ends on its line.
LITERAL = r'"(?:\\.|[^"\\\n])*"'
BEFORE_LINE = re.compile(LITERAL + r"\s*,\s*__LINE__")
NOTICE = re.compile(r"\b(?:NOTICE|DEVICE_LOG)\(\s*[A-Za-z_][A-Za-z0-9_:]*\s*,\s*" + LITERAL)
CLASS_METHOD = re.compile(r'"[A-Z][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*"')


def code_of(line):
    """The line without a // comment (string literals kept)."""
    out, quoted, i = [], False, 0
    while i < len(line):
        c = line[i]
        if quoted:
            if c == "\\":
                out.append(line[i:i + 2])
                i += 2
                continue
            if c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif line.startswith("//", i):
            break
        out.append(c)
        i += 1
    return "".join(out)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    wrong = []
    for full, rel in source_files(src):
        if rel in ALLOWED:
            continue
        with open(full, encoding="latin-1") as f:
            code = "\n".join(code_of(line.rstrip("\n")) for line in f)
        # The line each one starts on (the label's, or the macro's), once for each line.
        numbers = sorted({code.count("\n", 0, m.start()) + 1
                          for form in (BEFORE_LINE, NOTICE, CLASS_METHOD) for m in form.finditer(code)})
        for number in numbers:
            wrong.append(f"{rel}:{number}: names its function by hand; write QV_HERE "
                         "(core/function_name.h) or __func__")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
