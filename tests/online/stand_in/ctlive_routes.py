"""ChronoTrack Live answers of the stand-in service, made from a description in the answer.

The shapes follow ChronoTrack Live's Open Platform API documentation (api.chronotrack.com/
dev/docs): the endpoint "/api/...", HTTP Basic authorisation with the request's Date, lists
under their resource's name ({"event": [...]}) with the number of pages in the header
X-Ctlive-Page-Count, and entries as CSV.

Every answer with one of the members below first checks the request: "Authorization" must be
"Basic " + base64(login:password) of "ctlive_auth" {"login", "password"}, and "Date" an HTTP
date within five minutes of this machine's clock; otherwise 401.

- "ctlive_events": {"pages": [[event, ...], ...]}: the page the query's "page" asks for (the
  same first page for a request without one) as {"event": [...]}, with the header
  X-Ctlive-Page-Count (left out with "no_count").
- "ctlive_entries": {"count": N, "first_id": 5000, "withdrawn": [i, ...], "team": bool}:
  CSV of entries 1..N (entry i of id first_id + i, last changed at 1700000000 + i), those
  changed at or after the query's modified_since, cut by "max" and "page". Columns: entry_id,
  entry_status, entry_mtime, first_name, last_name, birthdate, custom_shirt (team pages:
  team_id, team_name). Names hold commas and quotes for entry 1; "birthdates": [text, ...]
  gives entry i the i-th birthdate. The list moves while it is read as service_page_routes.py
  describes ("changes", "change", "leave", "repeat", "stamps_ahead_s"; a change's entry_mtime
  is its "modified", "now" or "now+N" the stand-in's clock). The documentation gives no order
  for the entries of a page: the stand-in lists them by id, or with "order": "mtime" by
  entry_mtime, then id (the order in which a change made while the pages are read moves its
  entry past the pages not read yet and slides the next one into a page already read).
  "error_served": [n, ...]: the request served after n others of this answer is answered with
  the service's error in the CSV's place (a header line naming "errorCode").
- "ctlive_upload": {"fail_row": k, "steps": n, "progress_host": "localhost"}: the posted CSV
  document's rows are answered by entry ids "E" + external id; row k (from 1) fails, row
  "blank_row" succeeds without an entry id. With
  "async=true" the reply is a job whose progress address (the request's own Host, or
  progress_host with the same port) reports PROCESSING n times, then FINISHED with the results.
- "ctlive_job": true: the answer of a job's progress address (/api/job/<n>).
"""

import base64
import csv
import email.utils
import io
import itertools
import threading
import time

import service_page_routes

_LOCK = threading.Lock()
_JOBS = {}
_NEXT_JOB = itertools.count(1)

_KINDS = ("ctlive_events", "ctlive_entries", "ctlive_upload", "ctlive_job")


def _header(event, name):
    value = ""
    for k, v in event.get("headers", []):
        if k.lower() == name.lower():
            value = v
    return value


def _auth_problem(answer, event):
    auth = answer.get("ctlive_auth") or {}
    wanted = "Basic " + base64.b64encode(
        (auth.get("login", "") + ":" + auth.get("password", "")).encode("latin-1")).decode("ascii")
    if _header(event, "Authorization") != wanted:
        return "authorization"
    date = _header(event, "Date")
    try:
        sent = email.utils.parsedate_to_datetime(date).timestamp()
    except (TypeError, ValueError):
        return "no date"
    if abs(sent - time.time()) > 300:
        return "date off"
    return None


def _query(event, name, default):
    return event.get("query", {}).get(name, [default])[0]


def _csv(header, rows):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(header)
    writer.writerows(rows)
    return out.getvalue()


def _events(spec, event):
    pages = spec.get("pages") or [[]]
    number = int(_query(event, "page", "1"))
    body = {"event": pages[number - 1] if 0 < number <= len(pages) else []}
    headers = {} if spec.get("no_count") else {"X-Ctlive-Page-Count": str(len(pages))}
    return {"status": 200, "body": body, "headers": headers}


def _entries(spec, event):
    size = int(_query(event, "max", "1000"))
    if spec.get("team"):
        number = int(_query(event, "page", "1"))
        ids = range(1, spec["count"] + 1)[(number - 1) * size: number * size]
        return {"status": 200, "body": _csv(["team_id", "team_name"], [["T%d" % i, "Team %d" % i] for i in ids]),
                "content_type": "text/csv"}
    now, event = service_page_routes._moving(spec, event)
    if now["served"] in (spec.get("error_served") or []):
        return {"status": 200, "body": _csv(["errorCode", "errorMessage"], [["500", "try again"]]),
                "content_type": "text/csv"}
    number = int(_query(event, "page", "1"))
    since = int(_query(event, "modified_since", "0"))
    withdrawn = set(spec.get("withdrawn") or [])
    birthdates = spec.get("birthdates") or []
    people = service_page_routes._people(dict(now, first_id=spec.get("first_id", 5000)))
    chosen = sorted((p for p in people if service_page_routes.BASE + p["step"] >= since),
                    key=lambda p: (p["step"], p["id"]) if spec.get("order") == "mtime" else p["id"])
    rows = []
    for p in chosen[(number - 1) * size: number * size]:
        i = p["i"]
        first = 'Ann, "Jr"' if i == 1 and p["first"] == "First1" else p["first"]
        rows.append(["%d" % p["id"], "WITHDRAWN" if i in withdrawn else "CONFIRMED",
                     str(service_page_routes.BASE + p["step"]), first, p["last"],
                     birthdates[i - 1] if i <= len(birthdates) else "1990-03-%02d" % (i % 28 + 1), "M"])
    header = ["entry_id", "entry_status", "entry_mtime", "first_name", "last_name", "birthdate", "custom_shirt"]
    return {"status": 200, "body": _csv(header, rows), "content_type": "text/csv"}


def _results(rows, fail_row, blank_row):
    header, data = rows[0], rows[1:]
    column = header.index("entry_external_id") if "entry_external_id" in header else -1
    entries = []
    for n, row in enumerate(data, start=1):
        external = row[column] if 0 <= column < len(row) else ""
        if n == fail_row:
            entries.append({"status": "FAILURE", "entry_external_id": external, "entry_id": "",
                            "message": "error: bad row"})
        else:
            entry_id = "" if n == blank_row else "E" + external
            entries.append({"status": "SUCCESS", "entry_external_id": external, "entry_id": entry_id})
    return entries


def _upload(spec, event):
    rows = list(csv.reader(io.StringIO(event.get("body", ""), newline="")))
    if not rows:
        return {"status": 400, "body": {"status": "error"}}
    entries = _results(rows, spec.get("fail_row", 0), spec.get("blank_row", 0))
    if _query(event, "async", "") != "true":
        return {"status": 200, "body": {"event_entry": entries}}
    with _LOCK:
        job = next(_NEXT_JOB)
        _JOBS[job] = {"left": spec.get("steps", 1), "entries": entries, "total": len(entries)}
    host = _header(event, "Host")
    if spec.get("progress_host"):
        host = spec["progress_host"] + ":" + host.rsplit(":", 1)[-1]
    url = "https://%s/api/job/%d" % (host, job)
    return {"status": 200, "body": {"job_progress": {"progressUrl": url, "status": "QUEUED", "rowsDone": 0,
                                                     "percentDone": 0}}}


def _job(event):
    try:
        job = int(event.get("path", "").rstrip("/").rsplit("/", 1)[1])
    except (IndexError, ValueError):
        return {"status": 404, "body": {"status": "error"}}
    with _LOCK:
        state = _JOBS.get(job)
        if state is None:
            return {"status": 404, "body": {"status": "error"}}
        if state["left"] > 0:
            state["left"] -= 1
            return {"status": 200, "body": {"job_progress": {
                "progressUrl": "", "status": "PROCESSING", "rowsDone": 1, "percentDone": 50.0}}}
    return {"status": 200, "body": {"job_progress": {
        "progressUrl": "", "status": "FINISHED", "rowsDone": state["total"], "percentDone": 100.0,
        "results": {"event_entry": state["entries"]}}}}


def render(answer, event):
    kind = next((k for k in _KINDS if k in answer), None)
    if kind is None:
        return answer
    problem = _auth_problem(answer, event)
    if problem:
        return {"status": 401, "body": {"status": "error", "message": problem}, "mismatch": problem}
    out = dict(answer)
    if kind == "ctlive_events":
        out.update(_events(answer["ctlive_events"], event))
    elif kind == "ctlive_entries":
        out.update(_entries(answer["ctlive_entries"], event))
    elif kind == "ctlive_upload":
        out.update(_upload(answer["ctlive_upload"], event))
    else:
        out.update(_job(event))
    return out
