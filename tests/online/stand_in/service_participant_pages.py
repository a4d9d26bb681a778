"""Participant pages of ActiveWorks, Eventbrite, GetMeRegistered, ESEO and Pellmark, made
from a description in the answer instead of a body:

"service_pages": {
    "service": "activeworks" | "eventbrite" | "getmeregistered" | "eseo" | "pellmark",
    "count": N,             participants 1 .. N, ids first_id + i
    "first_id": 500,
    "changes": {"i": {"first_name": .., "last_name": .., "modified": k}},
                            participant i renamed, or modified at step k instead of i
    "no_id": [i, ...],      participants sent without their id
    "token": "tok",         the token the request must carry (refused without it)
}

Participant i was modified at step i (a time stamp of the service's own kind); the page is
cut from the participants modified after the request's stamp, in id order, by the service's
own paging.
"""

import calendar
import json
import time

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
               "answers": [{"question": "Surname", "answer": p["last"]}]}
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
        key = "participantId"
    if not keep_id:
        del out[key]
    return out


def _one(query, name, default=""):
    return query.get(name, [default])[0]


def page(spec, event):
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
        since = _one(query, "changed_since")
        first = _step_of_iso(since) if since else -10**9
        chosen = [p for p in people if p["step"] >= first]
        number = int(_one(query, "page", "1"))
        chosen = chosen[(number - 1) * 50: number * 50]
        return {"status": 200, "body": {"pagination": {"page_number": number},
                                        "attendees": [_shape(service, spec, p) for p in chosen]}}
    if service == "getmeregistered":
        if _header(event, "Authorization") != "Bearer " + token:
            return {"status": 401, "body": {"error": "unauthorized"}}
        mark = _one(query, "last_modified_date")
        if mark and not (mark.startswith(">") and mark.endswith("Z")):
            return {"status": 400, "body": {"error": "bad last_modified_date"}}
        chosen = [p for p in people if not mark or _gmr_time(p["step"]) > mark[1:-1]]
        size = int(_one(query, "per_page", "25"))
        number = int(_one(query, "page", "1"))
        chosen = chosen[(number - 1) * size: number * size]
        return {"status": 200, "body": {"data": {"registrants": [_shape(service, spec, p) for p in chosen]}}}
    if service == "eseo":
        if _one(query, "tmp_key") != token:
            return {"status": 200, "body": {"message": "Invalid session"}}
        since = int(_one(query, "modified_after_timestamp", "0"))
        chosen = [p for p in people if BASE + p["step"] >= since]
        if not chosen:
            return {"status": 200, "body": {"message": "No participants found"}}
        return {"status": 200, "body": {"data": {"participants": [_shape(service, spec, p) for p in chosen]}}}
    # Pellmark
    if _header(event, "Authorization") != "Bearer " + token:
        return {"status": 401, "body": [{"code": 401, "message": "Unauthorized"}]}
    since = _one(query, "modifiedAfterDateTime")
    first = _step_of_iso(since) if since else -10**9
    chosen = [p for p in people if p["step"] > first]
    offset = int(_one(query, "offset", "0"))
    limit = int(_one(query, "limit", "50"))
    return {"status": 200, "body": {"data": [_shape(service, spec, p) for p in chosen[offset:offset + limit]]}}


if __name__ == "__main__":
    print(json.dumps(page({"service": "eseo", "count": 2, "token": "t"}, {"query": {"tmp_key": ["t"]}})))
