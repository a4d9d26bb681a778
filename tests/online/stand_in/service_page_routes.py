"""Participant pages of RaceEntry, RTRT, SignMeUp, TheDriven and imATHLETE, made from a
description in the answer instead of a body:

"service_pages": {
    "shape": "raceentry" | "rtrt" | "signmeup" | "thedriven" | "imathlete",
    "count": N,              participants 1 .. N, ids prefix + (first_id + i)
    "first_id": 0, "prefix": "",
    "event_id": 11,          TheDriven: the participants' user/event_id
    "changes": {"i": {"last_name": text, "m": n}},   participant i renamed, modified at n
    "refuse": text,          the service's refusal instead of a page
}

Participant i was modified at i (or its change's "m"). Each shape pages and filters by its
own query parameters, as the service does, and needs its session in the query.
"""


def _stamp(shape, m):
    if shape in ("raceentry", "signmeup"):
        return "2026-10-01 08:%02d:00" % m
    return 1700000000 + m


def _participant(spec, i):
    shape = spec["shape"]
    change = (spec.get("changes") or {}).get(str(i)) or {}
    m = change.get("m", i)
    pid = "%s%d" % (spec.get("prefix", ""), spec.get("first_id", 0) + i)
    first, last = "First%d" % i, change.get("last_name", "Last%d" % i)
    if shape == "raceentry":
        p = {"participant_id": int(pid) if pid.isdigit() else pid, "first_name": first, "last_name": last}
    elif shape == "signmeup":
        p = {"confirmation_code": pid, "first_name": first, "last_name": last}
    elif shape == "rtrt":
        p = {"pid": pid, "fname": first, "lname": last}
    elif shape == "thedriven":
        p = {"registration_id": int(pid) if pid.isdigit() else pid,
             "user": {"first_name": first, "last_name": last, "event_id": spec.get("event_id", 11)}}
    else:
        p = {"Reg_ID": pid, "first_name": first, "last_name": last}
    if shape != "imathlete":
        p["last_modified"] = _stamp(shape, m)
    return p, m


def _q(query, name, default=""):
    return query.get(name, [default])[0]


def page(spec, event):
    query = event.get("query", {})
    shape = spec["shape"]
    signed = {"rtrt": _q(query, "appid") and _q(query, "token"), "signmeup": _q(query, "ApiKey")}
    if not signed.get(shape, _q(query, "tmp_key")) or spec.get("refuse"):
        text = spec.get("refuse") or "not signed in"
        if shape == "rtrt":
            return {"status": 200, "body": {"error": {"msg": text}}}
        if shape == "imathlete":
            return {"status": 200, "body": {"errors": {"error_msg": text}}}
        return {"status": 200, "body": {"error": text}}
    every = [_participant(spec, i) for i in range(1, spec["count"] + 1)]
    if shape == "raceentry":
        since = _q(query, "last_modified")
        chosen = [p for p, m in every if p["last_modified"] > since]
        size, number = int(_q(query, "results_per_page", "50")), int(_q(query, "page_number", "1"))
        return {"status": 200, "body": chosen[(number - 1) * size: number * size]}
    if shape == "signmeup":
        since = _q(query, "modified_after_timestamp")
        return {"status": 200, "body": [p for p, m in every if p["last_modified"] > since]}
    if shape == "thedriven":
        since = int(_q(query, "modified_after_timestamp", "0"))
        chosen = [p for p, m in every if p["last_modified"] >= since]
        size, number = int(_q(query, "results_per_page", "50")), int(_q(query, "page", "1"))
        return {"status": 200, "body": [{"participants": chosen[(number - 1) * size: number * size]}]}
    if shape == "imathlete":
        if _q(query, "since_last_run") == "true":
            every = [(p, m) for p, m in every if str(every.index((p, m)) + 1) in (spec.get("changes") or {})]
        size, number = int(_q(query, "results_per_page", "50")), int(_q(query, "page", "1"))
        return {"status": 200, "body": {"participants": [p for p, m in every][(number - 1) * size: number * size]}}
    # RTRT: the profiles modified after the marker, oldest first, at most max of them.
    after = int(_q(query, "agt", "0") or "0")
    chosen = sorted([(m, p) for p, m in every if m > after], key=lambda x: x[0])[: int(_q(query, "max", "50"))]
    lasta = str(chosen[-1][0]) if chosen else str(after)
    return {"status": 200, "body": {"info": {"lasta": lasta}, "list": [p for m, p in chosen]}}
