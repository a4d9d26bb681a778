#!/usr/bin/env python3
"""The log-label check refuses a function's name typed by hand in a log line, a notice or a
device line, or anywhere as "Class::method", also when the call runs over lines, and names
the file and the line the call starts on; it accepts QV_HERE, __func__, the names in comments and other
texts."""
import sys

from check_cases import case_failures, report

CASES = [
    # (file, text, refused)
    ("racedb/a.cpp", 'logWrite(LOG_ERROR, "LocalEventResults::storeRead", __LINE__, "x");', True),
    ("server/b.cpp", 'logWrite(3, "storeClientRecord", __LINE__, "x");', True),
    ("timing/c.cpp", 'NOTICE(LOG_WARNING, "probeBoxes", "Found %d", n);', True),
    ("timing/d.cpp", 'DEVICE_LOG(LOG_ERROR, "SerialIO::proc_time", "Failed");', True),
    ("online/e.cpp", 'send(request, reply, "ServiceClient::signIn");', True),
    # A call over several lines: __LINE__ or the label on the next one.
    ("server/k.cpp", 'logWrite(LOG_ERROR, "storeClientRecord",\n         __LINE__, "x");', True),
    ("timing/l.cpp", 'NOTICE(LOG_WARNING,\n       "probeBoxes", "Found %d", n);', True),
    ("timing/m.cpp", 'DEVICE_LOG(LOG_ERROR,  // the device\n           "proc_time", "Failed");', True),
    ("racedb/f.cpp", 'logWrite(LOG_ERROR, QV_HERE, __LINE__, "x");', False),
    ("racedb/g.cpp", 'logWrite(LOG_ERROR, __func__, __LINE__, "x");', False),
    ("timing/h.cpp", 'NOTICE(LOG_WARNING, QV_HERE, "Found %d", n);', False),
    ("racedb/i.cpp", '// logged as "LocalEventResults::storeRead" before', False),
    ("racedb/j.cpp", 'warn("Place " + std::to_string(p) + " waits: F5 deletes it");', False),
    ("racedb/n.cpp", 'logWrite(LOG_ERROR, QV_HERE,\n         __LINE__, "x");', False),
    ("core/function_name.h", '// "Class::method" from a signature', False),
]


def main():
    return report(case_failures(sys.argv[1], CASES, "#include <string>"))


if __name__ == "__main__":
    sys.exit(main())
