#!/usr/bin/env python3
"""The JSON-number check refuses a read through one of jsoncpp's throwing number accessors
and names the file and line; it accepts jsonNumber, the accessor's own header, text reads,
and a mention in a comment or a string."""
import sys

from check_cases import case_failures, report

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


def main():
    checker = sys.argv[1]
    return report(case_failures(checker, CASES, "#include <json/json.h>"))


if __name__ == "__main__":
    sys.exit(main())
