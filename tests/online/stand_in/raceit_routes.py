"""The RaceIt XML service of the stand-in, made from a description in the answer:

"raceit": {
    "user": "...", "password": "...",    the login the request must carry
    "events": [{"name", "id", "date"}],
    "registrations": {"count": N, "first_id": 500, "custom": true},
    "page": "..."                        a registrations page sent as it stands
}

Every request is read with Python's XML parser: one that is not well formed is answered with
status "error" and noted as a mismatch. A wrong login is answered with status "Invalid login".
Registration i (1..count) has the id first_id + i; getRegistrations answers the ones from
regID/from on, at most maxRegistrations.
"""

import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr


def _status(text):
    return '<?xml version="1.0" encoding="UTF-8"?>\r\n<RaceItResponse status=%s/>\r\n' % quoteattr(text)


def _events(events):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\r\n<RaceItResponse status="ok">\r\n  <events>\r\n']
    for e in events:
        out.append("    <event>\r\n      <event_name>%s</event_name>\r\n      <event_id>%s</event_id>\r\n"
                   "      <event_date>%s</event_date>\r\n    </event>\r\n"
                   % (escape(e["name"]), escape(str(e["id"])), escape(e["date"])))
    out.append("  </events>\r\n</RaceItResponse>\r\n")
    return "".join(out)


def _registration(spec, i):
    rid = spec.get("first_id", 500) + i
    lines = ['  <registration id="%d">' % rid,
             '    <column name="first_name">First%d</column>' % i,
             '    <column name="last_name">Last%d</column>' % i,
             '    <column name="note"/>']
    if spec.get("custom"):
        lines += ["    <customQuestions>", '      <column name="team">Team &amp; Co</column>',
                  "    </customQuestions>"]
    lines.append("  </registration>")
    return "\r\n".join(lines) + "\r\n"


def _registrations(spec, first, most):
    ids = [i for i in range(1, spec.get("count", 0) + 1) if spec.get("first_id", 500) + i >= first][:most]
    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n<RaceItResponse status="ok">\r\n<registrations>\r\n' +
            "".join(_registration(spec, i) for i in ids) + "</registrations>\r\n</RaceItResponse>\r\n")


def render(answer, event):
    """The answer to a RaceIt request described by "raceit"; other answers as they are."""
    r = answer.get("raceit")
    if r is None:
        return answer
    out = dict(answer)
    out.pop("raceit")
    out["content_type"] = "text/xml"
    try:
        root = ET.fromstring(event.get("body", "").encode("latin-1"))
    except ET.ParseError as e:
        out["mismatch"] = "request not well formed: %s" % e
        out["body"] = _status("error")
        return out
    if root.tag != "RaceItRequest" or root.get("user") != r.get("user") or root.get("password") != r.get("password"):
        out["body"] = _status("Invalid login")
        return out
    if root.find("getEvents") is not None:
        out["body"] = _events(r.get("events") or [])
        return out
    ask = root.find("getRegistrations")
    if ask is None:
        out["body"] = _status("Unknown request")
        return out
    if "page" in r:
        out["body"] = r["page"]
        return out
    first = int(ask.findtext("regID/from", "0"))
    most = int(ask.findtext("maxRegistrations", "0"))
    out["body"] = _registrations(r.get("registrations") or {}, first, most)
    return out
