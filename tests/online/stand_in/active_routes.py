"""The Active results service of the stand-in: events, their routes and the participants
posted to a route, kept while the stand-in runs. Used when the test's script has no answer
of its own for the request (a script answer can refuse the route list, for one).

Every request needs "Proxy-Authorization: Token <token>" and the externalApplicationId query.
Bodies are read with Python's JSON parser, with NaN and Infinity refused. A request the
service would refuse is answered 400 with a "message" and recorded as a mismatch.
"""

import json
import re
import threading

EVENTS = re.compile(r"^(/[^/]+)?/result-external-rest-api/events/$")
EVENT = re.compile(r"^(/[^/]+)?/result-external-rest-api/events/([^/]+)/$")
ROUTES = re.compile(r"^(/[^/]+)?/result-external-rest-api/events/([^/]+)/routes/?$")
ROUTE = re.compile(r"^(/[^/]+)?/result-external-rest-api/events/([^/]+)/routes/([^/]+)$")
PARTICIPANTS = re.compile(r"^(/[^/]+)?/result-external-rest-api/events/([^/]+)/routes/([^/]+)/participants$")

ROUTE_MEMBERS = {"name", "externalId", "sportsType", "distanceName", "useChipTime", "distanceUnit", "routeLocations"}
EVENT_MEMBERS = {"name", "category", "externalApplicationId", "externalId", "startDate", "timeZone", "visibility",
                 "address"}
UPDATE_MEMBERS = {"name", "startDate", "timeZone", "visibility", "address"}

LOCK = threading.Lock()
STATE = {"events": {}, "routes": {}, "participants": {}}


def _refuse(text):
    return {"status": 400, "body": {"message": "stand-in: " + text}, "mismatch": text}


def _no_constants(name):
    raise ValueError("%s is no JSON number" % name)


def _body(event):
    try:
        return json.loads(event.get("body", ""), parse_constant=_no_constants), None
    except ValueError as e:
        return None, str(e)


def _problem(method, event):
    headers = {k.lower(): v for k, v in event.get("headers", [])}
    token = headers.get("proxy-authorization", "")
    if not token.startswith("Token ") or len(token) <= 6:
        return "no token"
    if not (headers.get("content-type") or "").startswith("application/json"):
        return "not JSON"
    if method != "POST" or not EVENTS.match(event["path"]):
        if not event.get("query", {}).get("externalApplicationId", [""])[0]:
            return "no externalApplicationId"
    return None


def _participant_problem(p):
    for name in ("finishTime", "gunTime", "divisionRanks", "splitResults"):
        if name not in p:
            return "participant without " + name
    if p["divisionRanks"][0] != {"name": "overall", "rank": p["divisionRanks"][0].get("rank")}:
        return "first rank not overall"
    if p["splitResults"][0] != {"sequence": 1}:
        return "first split not the start"
    return None


def answer(method, path, event):
    """The answer to the request, or None when it is no Active request."""
    if "/result-external-rest-api/" not in path:
        return None
    problem = _problem(method, event)
    if problem:
        return _refuse(problem)
    body, error = _body(event) if method in ("POST", "PUT") else (None, None)
    if error:
        return _refuse("unreadable body: " + error)
    with LOCK:
        if EVENTS.match(path) and method == "POST":
            if set(body) != EVENT_MEMBERS or body["visibility"] != "true":
                return _refuse("bad event document")
            if body["externalId"] in STATE["events"]:
                return {"status": 400, "body": {"message": "event exists!"}}
            record = dict(body, url="https://results.activeworks.example/events/" + body["externalId"])
            STATE["events"][body["externalId"]] = record
            return {"body": record}
        m = EVENT.match(path)
        if m and method == "PUT":
            if set(body) != UPDATE_MEMBERS:
                return _refuse("bad update document")
            record = STATE["events"].setdefault(m.group(2), {"externalId": m.group(2)})
            record.update(body)
            return {"body": record}
        m = ROUTES.match(path)
        if m and method == "GET":
            return {"body": list(STATE["routes"].get(m.group(2), {}).values())}
        if m and method == "POST":
            if set(body) != ROUTE_MEMBERS or body["routeLocations"][0] != {"name": "Start", "sequence": 1}:
                return _refuse("bad route document")
            STATE["routes"].setdefault(m.group(2), {})[body["externalId"]] = body
            return {"body": body}
        m = ROUTE.match(path)
        if m and method == "DELETE":
            if STATE["routes"].get(m.group(2), {}).pop(m.group(3), None) is None:
                return {"status": 404, "body": {"message": "no such route"}}
            return {"body": {}}
        m = PARTICIPANTS.match(path)
        if m and method == "POST":
            if m.group(3) not in STATE["routes"].get(m.group(2), {}):
                return _refuse("no route " + m.group(3))
            if not isinstance(body, list):
                return _refuse("participants are no array")
            for p in body:
                problem = _participant_problem(p)
                if problem:
                    return _refuse(problem)
            STATE["participants"].setdefault((m.group(2), m.group(3)), []).extend(body)
            return {"body": {"accepted": len(body)}}
    return {"status": 404, "body": {"message": "no such path"}}
