#!/usr/bin/env python3
"""Writes the sample race that the run command opens into samples/sample/.

Three events (a start and two finishes), 300 entrants, results in the two finishes. The
files are the race's own formats: the form (sample.frm), the fixed-width data file
(sample.DTA, record 0 the bandit record), the field checks (sample.val.xml, none),
Events.xml, per finish the finish order
(.FN2, 16-bit record numbers) and the times (.TM4, 32-bit hundredths), and two results
listings to try the Listings window, its preview and printing with: the 5K's finishers
(RESULTS5K.lst) and the 10K's by sex (SEX10K.lst). The output
is the same on every run.
"""

import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RACE = os.path.join(HERE, "sample")
NAME = "sample"

# (label, kind, length, row, column of the label); the field follows its label.
FIELDS = [
    ("Bib", 0x39, 5, 2, 2),     # digits, right-justified, searched, unique
    ("Name", 0x15, 24, 3, 2),   # searched
    ("Sex", 0x02, 1, 4, 2),     # letters, upper case
    ("Age", 0x09, 3, 5, 2),     # digits, right-justified
    ("City", 0x05, 16, 6, 2),
]
FIELD_COLUMN = 10

FIRST = ["JAMES", "MARY", "JOHN", "PATRICIA", "ROBERT", "JENNIFER", "MICHAEL", "LINDA", "DAVID",
         "ELIZABETH", "WILLIAM", "SUSAN", "RICHARD", "JESSICA", "JOSEPH", "SARAH", "THOMAS", "KAREN",
         "CHARLES", "LISA", "DANIEL", "NANCY", "MATTHEW", "BETTY", "ANTHONY", "SANDRA"]
FEMALE = {"MARY", "PATRICIA", "JENNIFER", "LINDA", "ELIZABETH", "SUSAN", "JESSICA", "SARAH", "KAREN",
          "LISA", "NANCY", "BETTY", "SANDRA"}
LAST = ["SMITH", "JOHNSON", "WILLIAMS", "BROWN", "JONES", "GARCIA", "MILLER", "DAVIS", "WILSON",
        "MOORE", "TAYLOR", "ANDERSON", "THOMAS", "JACKSON", "WHITE", "HARRIS", "MARTIN", "THOMPSON",
        "CLARK", "LEWIS", "WALKER", "HALL", "ALLEN", "YOUNG", "KING", "WRIGHT"]
CITIES = ["Springfield", "Riverton", "Lakeside", "Fairview", "Greenville", "Milltown", "Oak Hill",
          "Bridgeport"]

ENTRANTS = 300


def form_bytes():
    lines = []

    def entry(kind, row, column, length, text):
        lines.extend(["%x" % kind, "%d %d" % (row, column), "7", str(length), text])

    entry(0x81, 24, 80, 0, "")
    for label, kind, length, row, column in FIELDS:
        entry(0, row, column, len(label), label)
        entry(kind, row, FIELD_COLUMN, length, "")
    return ("\r\n".join(lines) + "\r\n\f").encode("cp1252")


def record(values):
    out = ""
    for (label, kind, length, _, _), value in zip(FIELDS, values):
        out += value.rjust(length) if kind & 0x08 else value.ljust(length)
    return (out + "\r\n").encode("cp1252")


def entrants(rng):
    people = []
    for bib in range(1, ENTRANTS + 1):
        first = rng.choice(FIRST)
        last = rng.choice(LAST)
        sex = "F" if first in FEMALE else "M"
        people.append((str(bib), (last + " " + first)[:24], sex, str(rng.randint(14, 72)), rng.choice(CITIES)))
    return people


def events_xml():
    lines = ["<events>",
             "  <event", '    name="Start"', '    type="start"', '    distance_type="km"', "    >",
             "  </event>",
             "  <event", '    name="5K"', '    type="finish"', '    distance_type="km"', '    distance="5"',
             "    >", "  </event>",
             "  <event", '    name="10K"', '    type="finish"', '    distance_type="km"', '    distance="10"',
             "    >", "  </event>",
             "</events>"]
    return ("\r\n".join(lines) + "\r\n").encode("cp1252")


def results(rng, records, fastest, slowest):
    """The finish order (records) and times in hundredths, fastest first."""
    times = sorted(rng.randint(fastest, slowest) for _ in records)
    order = list(records)
    rng.shuffle(order)
    fn2 = b"".join(struct.pack("<H", r) for r in order)
    tm4 = b"".join(struct.pack("<i", t) for t in times)
    return fn2, tm4


# The listings, in the listing language (one statement a line, its value from column 21).
LISTINGS = {
    "RESULTS5K.lst": [
        "HEADER",
        ".ce Sample race",
        ".ce 5K results",
        ".end",
        "EVENT               5K",
        "PACE                3.1",
        "FIELD               Bib",
        "FIELD               Name",
        "FIELD               Sex",
        "FIELD               Age",
        "FIELD               City",
        "TO PAGE NUMBER      0",
    ],
    "SEX10K.lst": [
        "HEADER",
        ".ce Sample race",
        ".ce 10K results by sex",
        ".end",
        "EVENT               10K",
        "PACE                6.2",
        "FIELD               Bib",
        "FIELD               Name",
        "FIELD               Age",
        "FIELD               City",
        "BY                  Sex",
        "TO PAGE NUMBER      0",
    ],
}


def write(name, data):
    with open(os.path.join(RACE, name), "wb") as f:
        f.write(data)


def main():
    rng = random.Random(2024)
    os.makedirs(RACE, exist_ok=True)
    write(NAME + ".frm", form_bytes())
    people = entrants(rng)
    write(NAME + ".DTA", record(["0", "", "", "", ""]) + b"".join(record(p) for p in people))
    write("Events.xml", events_xml())
    # No field checks; the program writes this file when it is missing.
    write(NAME + ".val.xml", b"<fields>\n</fields>\n")
    # Bibs 1 to 180 ran the 5K, 181 to 300 the 10K; most of them finished.
    five = [r for r in range(1, 181) if rng.random() < 0.9]
    ten = [r for r in range(181, 301) if rng.random() < 0.85]
    for event, runners, fastest, slowest in (("5K", five, 16 * 6000, 48 * 6000), ("10K", ten, 33 * 6000, 95 * 6000)):
        fn2, tm4 = results(rng, runners, fastest, slowest)
        write(event + ".FN2", fn2)
        write(event + ".TM4", tm4)
    for name, lines in LISTINGS.items():
        write(name, ("\r\n".join(lines) + "\r\n").encode("cp1252"))


if __name__ == "__main__":
    main()
