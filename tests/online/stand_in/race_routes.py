"""Race-list answers of the stand-in service, and its checks of a request.

An answer may carry:
- "expect": {"query": {name: value}, "headers": {name: value}, "absent": [query names]}:
  the request's query (parsed by urllib) and headers must hold these values and lack the
  absent names; otherwise the answer is 400 with an "error" member naming the mismatch.
  "utc_now": {name: prefix}: the query value is the prefix followed by the current UTC time
  as "YYYY-MM-DDTHH:MM:SSZ", within two minutes of this machine's clock.
- "race_pages": {"count": N, "page_size_param": "results_per_page", "page_param": "page"}:
  a RunSignUp-shaped race list of N races in all, the page the query asks for: RunSignUp's
  "Get Races" reply (runsignup.com/API/races/GET), {"races": [{"race": {"race_id", "name",
  "next_date", "events": [...]}}]}, paged by results_per_page and page.
"""


import calendar
import time

import participant_routes
import service_page_routes


def _utc_mismatch(value, prefix):
    if not value.startswith(prefix):
        return "no %r before the time" % prefix
    try:
        sent = calendar.timegm(time.strptime(value[len(prefix):], "%Y-%m-%dT%H:%M:%SZ"))
    except ValueError:
        return "not a UTC time: %r" % value
    if abs(sent - time.time()) > 120:
        return "not the current UTC time: %r" % value
    return None


def _mismatch(answer, event):
    expect = answer.get("expect") or {}
    query = event.get("query", {})
    for name, value in (expect.get("query") or {}).items():
        got = query.get(name)
        if got != [value]:
            return "query %s: %r" % (name, got)
    for name, prefix in (expect.get("utc_now") or {}).items():
        got = query.get(name) or [""]
        problem = len(got) == 1 and _utc_mismatch(got[0], prefix)
        if len(got) != 1 or problem:
            return "query %s: %s" % (name, problem or got)
    for name in expect.get("absent") or []:
        if name in query:
            return "query %s should be absent" % name
    headers = {}
    for name, value in event.get("headers", []):
        headers.setdefault(name.lower(), []).append(value)
    for name, value in (expect.get("headers") or {}).items():
        if headers.get(name.lower()) != [value]:
            return "header %s: %r" % (name, headers.get(name.lower()))
    return None


def _race(number):
    month = number % 12 + 1
    day = number % 28 + 1
    year = 2000 + number % 30
    date = "%d/%d/%d" % (month, day, year)
    return {"race": {"race_id": number, "name": "Race %d" % number, "next_date": "%02d/%02d/%04d" % (month, day, year),
                     "events": [{"event_id": number * 10 + 1, "name": "5K", "start_time": date + " 08:00"}]}}


def _pages(spec, event):
    query = event.get("query", {})
    size = int(query.get(spec.get("page_size_param", "results_per_page"), ["1000"])[0])
    page = int(query.get(spec.get("page_param", "page"), ["1"])[0])
    first = (page - 1) * size + 1
    last = min(spec["count"], page * size)
    return {"races": [_race(n) for n in range(first, last + 1)]}


def render(answer, event):
    """The answer to give: the script's own, a generated page, or a refusal of a mismatch."""
    problem = _mismatch(answer, event)
    if problem:
        return {"status": 400, "body": {"error": {"error_msg": "stand-in: " + problem}}, "mismatch": problem}
    if "zapevent_pages" in answer:
        out = dict(answer)
        out.update(participant_routes.zapevent_page(answer["zapevent_pages"], event))
        return out
    if "service_pages" in answer:
        out = dict(answer)
        out.update(service_page_routes.page(answer["service_pages"], event))
        return out
    if "participant_pages" in answer:
        out = dict(answer)
        out.update(participant_routes.page(answer["participant_pages"], event))
        return out
    if "race_pages" in answer:
        out = dict(answer)
        out["body"] = _pages(answer["race_pages"], event)
        return out
    return answer
