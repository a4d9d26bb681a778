"""The Xact JSON-RPC 2.0 service of the stand-in, made from a description in the answer:

"xact": {
    "app_token": "...",            the application token session.login must carry
    "users": {"login": "password"},
    "session": "S1",               the session id a login gives; every other call must carry it
    "metaevents": [...], "events": {"<metaevent id>": [...]}, "subevents": {"<event id>": [...]},
    "waves": {"<subevent id>": [...]}, "categories": {...}, "splits": {...},
    "entrants": {"count": N, "headers": [...], "datatypes": [...], "first_key": 1000,
                 "subevent_id": 0, "category_id": 0, "wave_id": 0,
                 "changes": {"i": {header: value}}},
    "errors": {"method": error object},   answered as the call's "error"
    "not_json": ["method"],               answered with a text that is no JSON
    "upsert": {"current_version_id": 57, "statistics": {...}}   entrant.upsert answers the
                 external ids "X<row>" of the uploaded rows
}

Entrant i (1..count) has version i: prepare_retrieve counts the entrants whose version is
above the call's version_id and retrieve cuts them by offset and max_rows. The envelope is
checked: "jsonrpc" "2.0", an integer id one above the previous call's (1 after a login or at
the start), a method and a params object; a fault is answered as a JSON-RPC error and noted
as a mismatch.
"""

import threading

_LOCK = threading.Lock()
_STATE = {"last_id": 0}


def _error(code, message):
    return {"code": code, "message": message}


def _row(spec, i, headers):
    change = (spec.get("changes") or {}).get(str(i)) or {}
    row = []
    for n, h in enumerate(headers):
        if h in change:
            row.append(change[h])
        elif n == 0:
            row.append(spec.get("first_key", 1000) + i)
        elif h == "first_name":
            row.append("First%d" % i)
        elif h == "last_name":
            row.append("Last%d" % i)
        elif h == "version":
            row.append(i)
        elif h in ("subevent_id", "category_id", "wave_id"):
            row.append(spec.get(h, 0))
        elif h == "gender":
            row.append(i % 2)
        else:
            row.append(None)
    return row


def _entrants(spec, since):
    return [i for i in range(1, spec.get("count", 0) + 1) if i > since]


def _call(x, method, params):
    """The result of the call, or ("error", object)."""
    if method in (x.get("errors") or {}):
        return "error", x["errors"][method]
    if method == "session.login":
        users = x.get("users") or {}
        if params.get("app_token") != x.get("app_token"):
            return "error", _error(401, "bad application token")
        if params.get("session_id") is not None:
            return "error", _error(400, "session_id must be null")
        if users.get(params.get("username")) != params.get("password"):
            return "error", _error(403, "Invalid username or password")
        return "ok", x.get("session", "S1")
    if params.get("session_id") != x.get("session", "S1"):
        return "error", _error(403, "invalid session")
    if method == "session.logout":
        return "ok", True
    if method == "metaevent.listing":
        return "ok", (x.get("metaevents") or [])[: params.get("max_rows", 30)]
    if method == "event.listing":
        return "ok", (x.get("events") or {}).get(str(params.get("metaevent_id")), [])
    if method == "subevent.listing":
        return "ok", (x.get("subevents") or {}).get(str(params.get("event_id")), [])
    if method in ("wave.listing", "category.listing", "split.listing"):
        table = x.get(method.split(".")[0] + "s") or {}
        if method == "category.listing":
            table = x.get("categories") or {}
        return "ok", table.get(str(params.get("subevent_id")), [])
    spec = x.get("entrants") or {}
    if method == "entrant.prepare_retrieve":
        since = params.get("version_id")
        if not isinstance(since, int):
            return "error", _error(400, "version_id must be an integer")
        return "ok", {"count": len(_entrants(spec, since)), "headers": spec.get("headers", []),
                      "datatypes": spec.get("datatypes", []), "token": "T%d" % since}
    if method == "entrant.retrieve":
        token = params.get("token") or ""
        if not token.startswith("T"):
            return "error", _error(400, "bad token")
        offset, rows = params.get("offset", 0), params.get("max_rows", 0)
        chosen = _entrants(spec, int(token[1:]))[offset:offset + rows]
        return "ok", [_row(spec, i, spec.get("headers", [])) for i in chosen]
    if method == "entrant.upsert":
        rows = params.get("entrantdata") or []
        up = x.get("upsert") or {}
        ids = [{"external_id": "X%d" % n} for n in range(len(rows))][: up.get("ids", len(rows))]
        return "ok", {"current_version_id": up.get("current_version_id"), "external_ids": ids,
                      "statistics": up.get("statistics", {"inserted": len(rows)})}
    if method == "scoring.upsert_times":
        return "ok", {"stored": len(params.get("entrant_times") or [])}
    return "error", _error(-32601, "Method not found")


def render(answer, event):
    """The answer of a JSON-RPC call described by "xact"; other answers as they are."""
    x = answer.get("xact")
    if x is None:
        return answer
    out = dict(answer)
    out.pop("xact")
    body = event.get("json")
    problem = None
    if not isinstance(body, dict):
        problem = "not a JSON object"
    elif body.get("jsonrpc") != "2.0" or not isinstance(body.get("method"), str) or \
            not isinstance(body.get("params"), dict):
        problem = "not a JSON-RPC 2.0 call"
    elif not isinstance(body.get("id"), int) or isinstance(body.get("id"), bool):
        problem = "id is not an integer"
    else:
        with _LOCK:
            expected = _STATE["last_id"] + 1
            if body["id"] != expected and body["id"] != 1:
                problem = "id %r after %d" % (body["id"], _STATE["last_id"])
            _STATE["last_id"] = body["id"]
    if problem:
        out["mismatch"] = problem
        out["body"] = {"jsonrpc": "2.0", "id": None, "error": _error(-32600, problem)}
        return out
    method = body["method"]
    if method in (x.get("not_json") or []):
        out["body"] = "<html>Service Unavailable</html>"
        out["content_type"] = "text/html"
        return out
    kind, value = _call(x, method, body["params"])
    reply = {"jsonrpc": "2.0", "id": body["id"]}
    reply["result" if kind == "ok" else "error"] = value
    out["body"] = reply
    return out
