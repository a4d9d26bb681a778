#!/usr/bin/python3
"""The reference of the registration download benchmark: a plain client that fetches the
same participant pages as the program, over one kept-alive HTTPS connection, reads each page
as JSON and writes one fixed-width line a participant into a file, a page at a time.

Arguments: port, CA file, page size, output file. Prints the seconds the work took (the
interpreter's start left out)."""

import http.client
import json
import ssl
import sys
import time


def main():
    port, ca_file, page_size, out_path = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
    started = time.perf_counter()
    context = ssl.create_default_context(cafile=ca_file)
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=context)
    written = 0
    with open(out_path, "w", encoding="latin-1", newline="") as out:
        page = 1
        while True:
            query = ("tmp_key=bench-key&tmp_secret=bench-secret&race_id=7&event_id=11"
                     "&modified_after_timestamp=1&results_per_page=%d&page=%d&format=json" % (page_size, page))
            connection.request("GET", "/rest/race/7/participants/?" + query)
            reply = connection.getresponse()
            blocks = json.loads(reply.read())
            # One event asked for gives one object, several a list of them.
            if isinstance(blocks, dict):
                blocks = [blocks]
            lines = []
            count = 0
            for block in blocks:
                for p in block.get("participants") or []:
                    count += 1
                    user = p.get("user") or {}
                    lines.append("%-10s%-8s%-20s%-20s%s\r\n" % (p.get("registration_id", ""), p.get("bib_num", ""),
                                                              user.get("first_name", ""), user.get("last_name", ""),
                                                              user.get("gender", "")))
            out.write("".join(lines))
            written += len(lines)
            if count < page_size:
                break
            page += 1
    connection.close()
    print("%.6f %d" % (time.perf_counter() - started, written))


if __name__ == "__main__":
    main()
