#!/usr/bin/env python3
"""Checks that every number read out of a JSON value goes through jsonNumber
(src/core/json_number.h), the one accessor that cannot throw.

jsoncpp's own number accessors (asInt, asUInt, asInt64, asUInt64, asLargestInt,
asLargestUInt, asFloat, asDouble) throw when a value does not fit or is no number, and a
service's reply or a race's file may hold anything: a throw on a worker thread ends the
program. Only core/json_number.h calls them, after its own checks.

Prints file:line for each call elsewhere in src/ and exits with 1 when there is one.
"""
import os
import re
import sys

from source_files import source_files

ALLOWED = {"core/json_number.h"}
CALL = re.compile(r"(?:\.|->)\s*as(?:Int|UInt|Int64|UInt64|LargestInt|LargestUInt|Float|Double)\s*\(")


def code_of(line):
    """The line without string literals and a // comment."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    wrong = []
    for full, rel in source_files(src):
        if rel in ALLOWED:
            continue
        with open(full, encoding="latin-1") as f:
            for number, line in enumerate(f, 1):
                if CALL.search(code_of(line)):
                    wrong.append(f"{rel}:{number}: reads a JSON number with a throwing accessor; "
                                 "use jsonNumber<T> (core/json_number.h)")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
