#!/usr/bin/env python3
"""The JSON-number check refuses a read through one of jsoncpp's throwing number accessors
and names the file and line; it accepts jsonNumber, the accessor's own header, text reads,
and a mention in a comment or a string."""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (file, text, refused)
    ("online/clients/a.cpp", "const int id = reply[\"id\"].asInt();", True),
    ("online/downloads/b.cpp", "long long n = v.asLargestInt();", True),
    ("online/uploads/c.cpp", "auto d = item->asDouble ();", True),
    ("online/online_profile.cpp", "uint64_t u = root[\"k\"].asUInt64();", True),
    ("listing/d.cpp", "float f = x.asFloat();", True),
    ("online/e.cpp", "std::optional<int> id = jsonNumber<int>(reply[\"id\"]);", False),
    ("core/json_number.h", "const Json::Int64 n = value.asInt64();", False),
    ("online/f.cpp", "std::string s = v.asString(); bool b = v.asBool();", False),
    ("online/g.cpp", "// never v.asInt() here", False),
    ("online/h.cpp", "log(\"asInt() refused\");", False),
]


def run(checker, path, text):
    with tempfile.TemporaryDirectory() as src:
        full = os.path.join(src, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("#include <json/json.h>\n" + text + "\n")
        done = subprocess.run([sys.executable, checker, src], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    checker = sys.argv[1]
    failures = []
    for path, text, refused in CASES:
        rc, out = run(checker, path, text)
        if (rc != 0) != refused:
            failures.append(f"{path}: {text}: expected {'refused' if refused else 'accepted'}, rc {rc}")
        elif refused and f"{path}:2:" not in out:
            failures.append(f"{path}: the report does not name the file and line: {out!r}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
