#!/usr/bin/env python3
"""Checks that the tree speaks of the system in its own words: no code, comment, test, help
page, README, CONTRIBUTING or file name points at the documents the system was written from
(their numbered sections, their sections named as such, their files, or the documents
themselves). An outside standard may be named: the PDF one, an RFC, a protocol's.

Each form is built from pieces below, so that this file does not hold what it looks for.

Walks every text file under the root given (the source tree), but for hidden folders other
than .ci and build folders: at the top, those the tree's .gitignore leaves out (build,
build-*, build<digit>*), and anywhere, a folder holding a CMakeCache.txt. Prints
file:line for each mention, and the path of each file whose name is one, and exits with 1
when there is one.
"""
import os
import re
import sys

# The words, in pieces.
SECTION = "Pa" + "rt"
SHORT = "sp" + "ec"
LONG = SHORT + "ification"
SUBDOCUMENT = "pie" + "ce"

# A section by number, in any case: "<section> 8.114", "<section>s 3 and 4", "<SECTION> 2".
NUMBERED = re.compile(r"\b" + SECTION + r"s?\s+\d+(?:\.\d+)*\b", re.IGNORECASE)
# A section named as such, by a word that points at one: "the <section>", "each <section>'s".
POINTERS = r"(?:[Tt]he|[Aa]|[Aa]n|[Ee]ach|[Ee]very|[Tt]his|[Tt]hat|[Tt]hese|[Tt]hose|[Ww]hich|[Ww]hose|[Ii]ts|[Oo]ur|[Aa]ny|[Nn]o)"
NAMED = re.compile(r"\b" + POINTERS + r"\s+" + SECTION + r"(?:s|'s|s')?(?![\w])")
# A file of the documents: "<subdocument>-03", "<subdocument> 3".
SUBDOCUMENT_FILE = re.compile(r"\b" + SUBDOCUMENT + r"s?[-_ ]?\d+", re.IGNORECASE)
# The documents by their short name, or their folder.
SHORT_NAME = re.compile(r"\b(?:the|our|per|see)\s+" + SHORT + r"(?:s|'s)?\b|\b" + SHORT + r"/", re.IGNORECASE)
# The documents by their long name, unless an outside standard's: a name or number before it
# ("PDF ...", "RFC 3339 ...") or after it ("... of JSON").
LONG_NAME = re.compile(r"\b" + LONG + r"s?\b", re.IGNORECASE)
DETERMINERS = {"the", "this", "that", "our", "its", "a", "an", "each", "every", "which", "whose", "these", "those"}
WORD_BEFORE = re.compile(r"([\w.-]+)\W*$")
OF_A_NAME = re.compile(r"^\s+of\s+(?:the\s+)?[A-Z0-9]")

# File names: a part of the name (between / _ - . and the ends) that is one of the documents'.
NAME_PART = re.compile(
    r"(?:^|[/_.-])(?:" + SHORT + r"s?|" + LONG + r"s?|" + SUBDOCUMENT + r"s?[-_]?\d+|" + SECTION.lower() + r"s?[-_]?\d+)(?=$|[/_.-])",
    re.IGNORECASE)

LINE_FORMS = (NUMBERED, NAMED, SUBDOCUMENT_FILE, SHORT_NAME)
# Any of the words, for a first look at a whole file.
ANY_WORD = re.compile(SECTION + "|" + SHORT + "|" + SUBDOCUMENT, re.IGNORECASE)


def outside_standard(line, match):
    before = WORD_BEFORE.search(line[:match.start()])
    if before:
        word = before.group(1)
        if word.lower() not in DETERMINERS and (word[0].isupper() or word[0].isdigit()):
            return True
    return bool(OF_A_NAME.match(line[match.end():]))


def mentions(line):
    for form in LINE_FORMS:
        for m in form.finditer(line):
            yield m.group(0)
    for m in LONG_NAME.finditer(line):
        if not outside_standard(line, m):
            yield m.group(0)


# The build folders at the top of the tree, as .gitignore names them.
TOP_BUILD_FOLDER = re.compile(r"build(?:-.*|\d.*)?")


def skipped(root, folder, name):
    if name.startswith(".") and name != ".ci":
        return True
    if folder == root and TOP_BUILD_FOLDER.fullmatch(name):
        return True
    return os.path.isfile(os.path.join(folder, name, "CMakeCache.txt"))


def text_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not skipped(root, folder, d))
        for name in sorted(files):
            full = os.path.join(folder, name)
            yield full, os.path.relpath(full, root).replace(os.sep, "/")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    wrong = []
    for full, rel in text_files(root):
        if NAME_PART.search(rel):
            wrong.append(f"{rel}: its name points at the documents the system was written from")
        with open(full, "rb") as f:
            data = f.read()
        if b"\0" in data[:8192]:
            continue
        text = data.decode("latin-1")
        # Most files hold none of the words: only those that do are read line by line.
        if not ANY_WORD.search(text):
            continue
        for number, line in enumerate(text.split("\n"), 1):
            for said in mentions(line):
                wrong.append(f"{rel}:{number}: \"{said}\" points at the documents the system was written "
                             "from; say it of the system itself")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
