#!/usr/bin/env python3
"""The own-words check refuses a line of code, a comment, a test, a help page, the README or
CONTRIBUTING that points at the documents the system was written from (a numbered or named
section, a file of theirs, their short or long name, their folder), and a file whose name
does, naming the file and line; it accepts an outside standard named by its long name, the
same words in their ordinary sense or as names in code, and what build and hidden folders
hold (build, build-* and build<digit>* at the top, a folder with a CMakeCache.txt anywhere),
though not a source folder whose name only starts as theirs. Its cases are built from pieces,
as the check's own words are, so that this file passes the check."""
import sys

from check_cases import case_failures, report, run_check

SECTION = "Pa" + "rt"
SHORT = "sp" + "ec"
LONG = SHORT + "ification"
SUBDOCUMENT = "pie" + "ce"

CASES = [
    # (file, text, refused)
    ("src/online/a.cpp", f"// Ends a run: the box the {SECTION} names shown.", True),
    ("src/ui/b.h", f"// As {SECTION} 8.114 says, Esc closes it.", True),
    ("tests/c_test.cpp", f"// What {SECTION}s 3 and 4 ask for.", True),
    ("tests/d_test.cpp", f"// Built as the {SECTION}s describe.", True),
    ("src/e.cpp", f"// Each {SECTION}'s boxes are notices.", True),
    ("README.md", f"See {SUBDOCUMENT}-03 for the menus.", True),
    ("CONTRIBUTING.md", f"Follow the {SHORT} closely.", True),
    ("scripts/f.py", f"# {LONG.capitalize()}: the listing language", True),
    ("help/g.html", f"<p>Our {LONG} says so.</p>", True),
    ("fuzz/h.cpp", f"// Read from /work/shared/{SHORT}/overview.md", True),
    ("bench/i.cpp", f"// as the {LONG} asks", True),
    ("tests/j.cpp", f"// see {SUBDOCUMENT} 7, the devices", True),
    ("src/ui/v.cpp", f"// {SECTION.upper()} 4.102: the command line", True),
    ("help/w.html", f"<p>as {SECTION.lower()} 3 says</p>", True),
    ("scripts/x.sh", f"# {SECTION.lower()}s 3 and 4", True),
    # Source folders whose names start as a build folder's are read all the same.
    ("tests/buildings/y.cpp", f"// {SECTION} 8.114", True),
    ("src/build_info/z.h", f"// the {SECTION} names it", True),
    ("src/ui/build/za.cpp", f"// {SECTION} 8.114", True),
    # Outside standards by their long name, and the words in their ordinary sense or in code.
    ("src/output/k.cpp", f"// Written to the PDF {LONG} (ISO 32000).", False),
    ("src/core/l.cpp", f"// Dates as the RFC 3339 {LONG} gives them.", False),
    ("src/online/m.cpp", f"// The {LONG} of JSON allows no comments.", False),
    ("src/listing/n.cpp", f"const DivisionSpec& {SHORT} = *def.divisions[0];", False),
    ("tests/o.py", f"if \"service\" in {SHORT}:\n    pass", False),
    ("src/timing/p.cpp", f"// {SECTION}s come from ints, so the sum stays small.", False),
    ("fuzz/q.cpp", f"// the first {SUBDOCUMENT} is the greeting; {SUBDOCUMENT}s cut at 0x1E", False),
    ("src/apps/r.cpp", "ProgramParts parts; RaceParts& p = raceParts(); // a program's parts", False),
    ("build/s.txt", f"the {SECTION} names it", False),
    ("build-release/t.txt", f"{SECTION} 8.114", False),
    ("build2/ta.txt", f"{SECTION} 8.114", False),
    (".cache/u.txt", f"{SECTION} 8.114", False),
]

# File names, each with a clean text.
NAMES = [
    (f"tests/{SUBDOCUMENT}_03_test.cpp", True),
    (f"src/ui/{SHORT}_notes.h", True),
    (f"tests/{SECTION.lower()}_8_114_test.cpp", True),
    (f"help/{LONG}.html", True),
    ("src/apps/part_check.h", False),
    ("src/server/file_pieces.h", False),
    ("tests/fixtures/writeback/labels/expected", False),
]


# A folder with a CMakeCache.txt is a build folder, whatever its name.
BUILD_FOLDER = {"out/CMakeCache.txt": f"# {SECTION} 8.114\n"}


def run(checker, files):
    return run_check(checker, files, "// first line", BUILD_FOLDER)


def main():
    checker = sys.argv[1]
    failures = case_failures(checker, CASES, "// first line", BUILD_FOLDER)
    for path, refused in NAMES:
        rc, out = run(checker, {path: "int x;"})
        if (rc != 0) != refused:
            failures.append(f"{path}: expected its name {'refused' if refused else 'accepted'}, rc {rc}, {out!r}")
        elif refused and f"{path}:" not in out:
            failures.append(f"{path}: the report does not name the file: {out!r}")
    # One mention among clean files fails the tree, and only that file is named.
    rc, out = run(checker, {"src/a.cpp": "int a;", "README.md": "# Quoravel",
                            "tests/b_test.cpp": f"// the {SECTION} names it"})
    if rc == 0 or out.strip().count("\n") != 0 or "tests/b_test.cpp:2:" not in out:
        failures.append(f"a tree with one mention in tests/b_test.cpp: rc {rc}, {out!r}")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
