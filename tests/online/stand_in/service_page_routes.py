"""Participant pages of RaceEntry, RTRT, SignMeUp, TheDriven and imATHLETE, made from a
description in the answer instead of a body:

"service_pages": {
    "shape": "raceentry" | "rtrt" | "signmeup" | "thedriven" | "imathlete",
    "count": N,              participants 1 .. N, ids prefix + (first_id + i)
    "first_id": 0, "prefix": "",
    "event_id": 11,          TheDriven: the participants' user/event_id
    "changes": {"i": {"last_name": text, "m": n}},   participant i renamed, modified at n
    "refuse": text,          the service's refusal instead of a page; "{query}" in it stands for the
                             request's query as sent, "{tmp_key}" and "{tmp_secret}" for those values
                             (a service that echoes the request in its error text)
}

Participant i was modified at i (or its change's "m"). Each shape pages and filters by its
own query parameters, as the service does, and needs its session in the query. RaceEntry's
and SignMeUp's stamps are texts without a zone, "2026-10-01 08:00:00" and i minutes; a change
made "now" carries the stand-in's clock in the service's own zone, "zone_offset_s" seconds
ahead of UTC (0).

RaceEntry's refusals are the error object its Software API documentation gives for every
endpoint ({"message": "..."}, raceentry.com/documentation/softwareapi/index); the documentation
names no zone for its "last_modified" texts.

imATHLETE keeps which registrations changed since the last run it counted: each request for
page 1 begins a run, and since_last_run=true lists those changed after the run before the
asking one began ("changes" count as changed before any run; those of "change" from the
moment they were made). What the real service counts as a run is not published; this is the
reading under which a run that fails, or a later pass that asks for changes, loses some.

The pages of ActiveWorks, Eventbrite, GetMeRegistered, ESEO and Pellmark are described
with "service" instead of "shape":

"service_pages": {
    "service": "activeworks" | "eventbrite" | "getmeregistered" | "eseo" | "pellmark",
    "count": N,             participants 1 .. N, ids first_id + i
    "first_id": 500,
    "changes": {"i": {"first_name": .., "last_name": .., "modified": k}},
                            participant i renamed, or modified at step k instead of i
    "no_id": [i, ...],      participants sent without their id
    "token": "tok",         the token the request must carry (refused without it)
    "teams": {"i": n},      Pellmark: participant i is in the team of id n
    "short_first": n,       Eventbrite: the first page holds only n attendees, more following
    "withdrawn": {"i": how},   Eventbrite: attendee i "cancelled", "refunded", or in that status
                            ("Not Attending", "Deleted"); the others "Attending", neither flag set
}

Participant i was modified at step i (a time stamp of the service's own kind); the page is
cut from the participants modified after the request's stamp, in id order, by the service's
own paging.

Both kinds take, beside the above, how the list moves while it is read:

    "leave": {"after_pages": n, "ids": [i, ...]},   participants i leave the list (a refund, a
                            transfer) once n pages of this answer were served
    "change": {"after_pages": n, "changes": {"i": {...}}},   once n pages were served the
                            changes apply as "changes" above; a "modified" or "m" of "now" is
                            the stand-in's clock then, "now+N" (or "now-N") N seconds after it
                            ("changes" take these too: the clock when the first page is asked)
    "repeat": true          every page is the first, whatever page or offset is asked (a
                            service that repeats the same full page)
    "stamps_ahead_s": n     a change made "now" carries the stand-in's clock moved n seconds (the
                            service's stamps running ahead of its Date header, or behind it)
    "fail": {"served": [n, ...], "status": 500}   the request served after n others of this
                            answer is answered with that HTTP status instead of its page

Eventbrite's pages follow its API documentation ("Paginated Responses", eventbrite.com/
platform/api, and eventbrite.com/developer/v3/api_overview/pagination/): the list comes under
"attendees" beside a "pagination" object ("object_count", "page_number", "page_size",
"page_count", "has_more_items" and, while more follow, "continuation"); a page may hold fewer
objects than "page_size" with more to come, and the next one is asked for with the
continuation token (or by its page number).
"""

import calendar
import time

from participant_routes import _SERVED_LOCK, _served

BASE = 1700000000


def _iso(step):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(BASE + step))


def _gmr_time(step):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(BASE + step))


def _step_of_iso(text):
    return calendar.timegm(time.strptime(text, "%Y-%m-%dT%H:%M:%SZ")) - BASE


def _header(event, name):
    value = ""
    for k, v in event.get("headers", []):
        if k.lower() == name.lower():
            value = v
    return value


def _people(spec):
    out = []
    for i in range(1, spec["count"] + 1):
        if i in spec.get("gone", ()):
            continue
        change = (spec.get("changes") or {}).get(str(i)) or {}
        out.append({"i": i, "id": spec.get("first_id", 500) + i, "first": change.get("first_name", "First%d" % i),
                    "last": change.get("last_name", "Last%d" % i), "step": change.get("modified", i)})
    out.sort(key=lambda p: p["id"])
    return out


def _shape(service, spec, p):
    keep_id = p["i"] not in (spec.get("no_id") or [])
    if service == "activeworks":
        out = {"registrationId": p["id"], "firstName": p["first"], "lastName": p["last"],
               "registrationLastModifiedDate": (BASE + p["step"]) * 1000}
        key = "registrationId"
    elif service == "eventbrite":
        out = {"id": str(p["id"]), "changed": _iso(p["step"]), "assigned_number": p["i"], "ticket_class_id": "t1",
               "profile": {"first_name": p["first"]},
               "answers": [{"question": "Surname", "answer": p["last"]}],
               "cancelled": False, "refunded": False, "status": "Attending"}
        how = (spec.get("withdrawn") or {}).get(str(p["i"]))
        if how in ("cancelled", "refunded"):
            out[how] = True
        elif how:
            out["status"] = how
        key = "id"
    elif service == "getmeregistered":
        out = {"id": p["id"], "first_name": p["first"], "last_name": p["last"],
               "last_modified_date": _gmr_time(p["step"])}
        key = "id"
    elif service == "eseo":
        out = {"id": p["id"], "first_name": p["first"], "last_name": p["last"], "updated_at": BASE + p["step"]}
        key = "id"
    else:
        out = {"participantId": p["id"], "firstName": p["first"], "lastName": p["last"],
               "modifiedAt": _iso(p["step"])}
        team = (spec.get("teams") or {}).get(str(p["i"]))
        if team is not None:
            out["teamId"] = team
        key = "participantId"
    if not keep_id:
        del out[key]
    return out


def _service_page(spec, event):
    service = spec["service"]
    query = event.get("query", {})
    token = spec.get("token", "tok")
    people = _people(spec)
    if service == "activeworks":
        if _header(event, "Proxy-Authorization") != "Token " + token:
            return {"status": 401, "body": {"message": "no token"}}
        body = event.get("json") or {}
        since = body.get("startDateTime", 0)
        chosen = [p for p in people if (BASE + p["step"]) * 1000 >= since]
        start = int(body.get("lastResult", 0))
        chosen = chosen[start:start + 1000]
        result = {}
        if chosen:
            result["paginatedParticipantPage"] = [_shape(service, spec, p) for p in chosen]
        return {"status": 200, "body": {"eventParticipantsWithQuestionResult": result}}
    if service == "eventbrite":
        if _header(event, "Authorization") != "Bearer " + token:
            return {"status": 401, "body": {"error": "NOT_AUTHORIZED"}}
        since = _q(query, "changed_since")
        first = _step_of_iso(since) if since else -10**9
        chosen = [p for p in people if p["step"] >= first]
        short = int(spec.get("short_first", 50))
        # Where each page starts: the first holds `short`, the others 50.
        starts = [0] + list(range(short, max(len(chosen), 1), 50))
        token = _q(query, "continuation")
        if token:
            if not token.startswith("c") or int(token[1:]) not in starts:
                return {"status": 400, "body": {"error": "INVALID_CONTINUATION_TOKEN",
                                                "error_description": "The continuation token is invalid.",
                                                "status_code": 400}}
            start = int(token[1:])
        else:
            number = int(_q(query, "page", "1"))
            if number < 1 or number > len(starts):
                return {"status": 400, "body": {"error": "BAD_PAGE", "error_description": "The page number "
                                                "you provided is not valid.", "status_code": 400}}
            start = starts[number - 1]
        end = min(len(chosen), start + (short if start == 0 else 50))
        pagination = {"object_count": len(chosen), "page_number": starts.index(start) + 1, "page_size": 50,
                      "page_count": len(starts), "has_more_items": end < len(chosen)}
        if end < len(chosen):
            pagination["continuation"] = "c%d" % end
        return {"status": 200, "body": {"pagination": pagination,
                                        "attendees": [_shape(service, spec, p) for p in chosen[start:end]]}}
    if service == "getmeregistered":
        if _header(event, "Authorization") != "Bearer " + token:
            return {"status": 401, "body": {"error": "unauthorized"}}
        mark = _q(query, "last_modified_date")
        if mark and not (mark.startswith(">") and mark.endswith("Z")):
            return {"status": 400, "body": {"error": "bad last_modified_date"}}
        chosen = [p for p in people if not mark or _gmr_time(p["step"]) > mark[1:-1]]
        size = int(_q(query, "per_page", "25"))
        number = int(_q(query, "page", "1"))
        chosen = chosen[(number - 1) * size: number * size]
        return {"status": 200, "body": {"data": {"registrants": [_shape(service, spec, p) for p in chosen]}}}
    if service == "eseo":
        if _q(query, "tmp_key") != token:
            return {"status": 200, "body": {"message": "Invalid session"}}
        since = int(_q(query, "modified_after_timestamp", "0"))
        chosen = [p for p in people if BASE + p["step"] >= since]
        if not chosen:
            return {"status": 200, "body": {"message": "No participants found"}}
        return {"status": 200, "body": {"data": {"participants": [_shape(service, spec, p) for p in chosen]}}}
    # Pellmark
    if _header(event, "Authorization") != "Bearer " + token:
        return {"status": 401, "body": [{"code": 401, "message": "Unauthorized"}]}
    since = _q(query, "modifiedAfterDateTime")
    first = _step_of_iso(since) if since else -10**9
    chosen = [p for p in people if p["step"] > first]
    offset = int(_q(query, "offset", "0"))
    limit = int(_q(query, "limit", "50"))
    return {"status": 200, "body": {"data": [_shape(service, spec, p) for p in chosen[offset:offset + limit]]}}



def _stamp(shape, m, spec, at_now):
    if shape in ("raceentry", "signmeup"):
        if at_now:
            return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(BASE + m + spec.get("zone_offset_s", 0)))
        return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(calendar.timegm((2026, 10, 1, 8, 0, 0)) + 60 * m))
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
        p["last_modified"] = _stamp(shape, m, spec, "_at_now" in change)
    return p, m


def _q(query, name, default=""):
    return query.get(name, [default])[0]


def _now_of(holder, spec):
    """The stand-in's clock, as a step, from the first time the holder asks (its stamps moved by
    "stamps_ahead_s")."""
    with _SERVED_LOCK:
        if "_now" not in holder:
            holder["_now"] = int(time.time()) - BASE + int(spec.get("stamps_ahead_s", 0))
        return holder["_now"]


def _at_now(value):
    """The seconds after the stand-in's clock of "now", "now+N" or "now-N"; None for anything else."""
    if not isinstance(value, str) or not value.startswith("now"):
        return None
    return int(value[3:] or "0")


def _resolved(changes, now):
    """The changes with the stand-in's clock in place of "now" ("_at_now": the stamp follows it)."""
    out = {}
    for k, v in changes.items():
        merged = {n: (now + _at_now(x) if _at_now(x) is not None else x) for n, x in v.items()}
        if any(_at_now(x) is not None for x in v.values()):
            merged["_at_now"] = True
        out[k] = merged
    return out


def _moving(spec, event):
    """The description as the list stands when this page is asked (its changes in force, "gone" the ids
    that left), and the event with page 1 asked when every page repeats the first."""
    served = _served(spec)
    changes = dict(spec.get("changes") or {})
    if any(_at_now(x) is not None for v in changes.values() for x in v.values()):
        changes = _resolved(changes, _now_of(spec, spec))
    gone = set()
    leave = spec.get("leave")
    if leave and served >= leave.get("after_pages", 0):
        gone = set(leave.get("ids") or [])
    change = spec.get("change")
    if change and served >= change.get("after_pages", 0):
        for k, v in _resolved(change.get("changes") or {}, _now_of(change, spec)).items():
            merged = dict(changes.get(k) or {})
            merged.update(v)
            changes[k] = merged
    now = dict(spec, changes=changes, gone=gone, served=served)
    if spec.get("repeat"):
        query = dict(event.get("query", {}), page=["1"], page_number=["1"], offset=["0"])
        event = dict(event, query=query)
        if isinstance(event.get("json"), dict):
            event["json"] = dict(event["json"], lastResult=0)
    return now, event


def _imathlete_changed(kept, now, query):
    """The Reg_IDs imATHLETE lists as changed since the last run, for this request (see above)."""
    with _SERVED_LOCK:
        if _q(query, "page", "1") == "1":
            kept["_runs"] = kept.get("_runs", []) + [now["served"]]
        runs = list(kept.get("_runs", []))
    change = kept.get("change") or {}
    made = change.get("after_pages", 0)
    if len(runs) < 2:
        keys = set((kept.get("changes") or {}).keys())
        if change and now["served"] >= made:
            keys |= set((change.get("changes") or {}).keys())
    else:
        keys = set((change.get("changes") or {}).keys()) if change and runs[-2] < made <= now["served"] else set()
    return {str(kept.get("prefix", "")) + str(kept.get("first_id", 0) + int(k)) for k in keys}


def page(spec, event):
    kept = spec
    spec, event = _moving(spec, event)
    fail = spec.get("fail") or {}
    if spec["served"] in fail.get("served", []):
        return {"status": fail.get("status", 500), "body": {"error": "the stand-in fails this request"}}
    if "service" in spec:
        return _service_page(spec, event)
    query = event.get("query", {})
    shape = spec["shape"]
    signed = {"rtrt": _q(query, "appid") and _q(query, "token"), "signmeup": _q(query, "ApiKey")}
    if not signed.get(shape, _q(query, "tmp_key")) or spec.get("refuse"):
        text = spec.get("refuse") or "not signed in"
        text = (text.replace("{query}", event.get("raw_query", ""))
                .replace("{tmp_key}", _q(query, "tmp_key")).replace("{tmp_secret}", _q(query, "tmp_secret")))
        if shape == "rtrt":
            return {"status": 200, "body": {"error": {"msg": text}}}
        if shape == "imathlete":
            return {"status": 200, "body": {"errors": {"error_msg": text}}}
        if shape == "raceentry":
            return {"status": 200, "body": {"message": text}}
        return {"status": 200, "body": {"error": text}}
    every = [_participant(spec, i) for i in range(1, spec["count"] + 1) if i not in spec["gone"]]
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
        changed = _imathlete_changed(kept, spec, query)
        if _q(query, "since_last_run") == "true":
            every = [(p, m) for p, m in every if p["Reg_ID"] in changed]
        size, number = int(_q(query, "results_per_page", "50")), int(_q(query, "page", "1"))
        return {"status": 200, "body": {"participants": [p for p, m in every][(number - 1) * size: number * size]}}
    # RTRT: the profiles modified after the marker, oldest first, at most max of them.
    after = int(_q(query, "agt", "0") or "0")
    chosen = sorted([(m, p) for p, m in every if m > after], key=lambda x: x[0])[: int(_q(query, "max", "50"))]
    lasta = str(chosen[-1][0]) if chosen else str(after)
    return {"status": 200, "body": {"info": {"lasta": lasta}, "list": [p for m, p in chosen]}}
