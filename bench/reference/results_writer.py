#!/usr/bin/python3
"""The reference of the listing output benchmark: a plain writer that lists the finishers of
an event from the race files as the benchmark's listing does (place, pace, name, team, city,
division) as text, an HTML table or a JSON results document.

Arguments: race folder, race name, event name, record length, form ("text", "html" or
"json"), output file. The data file's fields are those of bench/listing_outputs_bench.cpp.
Prints the seconds the work took (the interpreter's start left out)."""

import array
import html
import json
import sys
import time


def main():
    folder, race, event, length, form, out_path = sys.argv[1:7]
    length = int(length)
    started = time.perf_counter()
    with open(folder + race + ".DTA", "rb") as f:
        data = f.read()
    finishers = array.array("H")
    with open(folder + event + ".FN2", "rb") as f:
        finishers.frombytes(f.read())
    times = array.array("i")
    with open(folder + event + ".TM4", "rb") as f:
        times.frombytes(f.read())
    rows = []
    for place, (record, hundredths) in enumerate(zip(finishers, times), 1):
        r = data[record * length:(record + 1) * length].decode("latin-1")
        pace = hundredths // 310
        # Bib 0-6, name 6-26, sex 26, age 27-30, division 30-36, team 36-48, city 48-60.
        rows.append((place, "%d:%02d" % (pace // 6000, pace // 100 % 60), r[6:26].strip(), r[36:48].strip(),
                     r[48:60].strip(), r[30:36].strip(), record))
    with open(out_path, "w", encoding="latin-1", newline="") as out:
        if form == "text":
            out.write("".join("%5d %7s %-20s %-12s %-12s %-6s\n" % row[:6] for row in rows))
        elif form == "html":
            out.write("<html><body><table>\n")
            out.write("".join("<tr><td>%d</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>\n"
                              % (row[0], row[1], html.escape(row[2]), html.escape(row[3]), html.escape(row[4]),
                                 html.escape(row[5])) for row in rows))
            out.write("</table></body></html>\n")
        else:
            document = {"metadata": {"id": "JSON", "title": "5K Results", "access": "public"},
                        "segments": [{"header": ["5K Results"],
                                      "columns": ["Place", "Pace", "Name", "Team", "City", "Div"],
                                      "column_data_type": ["uint", "time", "string", "string", "string", "string"],
                                      "rows": [list(row[:6]) for row in rows],
                                      "row_unique_ids": [row[6] for row in rows]}]}
            json.dump(document, out, ensure_ascii=False, separators=(",", ":"))
            out.write("\n")
    print("%.6f %d" % (time.perf_counter() - started, len(rows)))


if __name__ == "__main__":
    main()
