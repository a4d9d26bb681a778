"""Participant-upload answers of the stand-in service.

The request's "request" form value is read by its "request_format": JSON into
event["request_json"], CSV (Python's csv reader) into event["request_csv"].

An answer may carry "accept_participants": {"first_id": N, "as_text": bool}: the body becomes
{"participants": [...]} with one element per uploaded participant (JSON document) or data
row (CSV document, after its header), registration ids N, N+1 ... in upload order: the reply
of RunSignUp's "Add or Edit Race Participants" (runsignup.com/API/race/:race_id/participants/
POST), whose "participants" carry the registration ids in the order sent.
"""

import csv
import io
import json


def decode_request(event):
    form = event.get("form") or {}
    if "request" not in form:
        return
    text = form["request"][0]
    kind = (form.get("request_format") or [""])[0]
    if kind == "json":
        try:
            event["request_json"] = json.loads(text)
        except ValueError:
            event["request_json_error"] = True
    elif kind == "csv":
        event["request_csv"] = list(csv.reader(io.StringIO(text, newline="")))


def render(answer, event):
    accept = answer.get("accept_participants")
    if not accept:
        return answer
    if "request_json" in event:
        count = len((event["request_json"] or {}).get("participants") or [])
    else:
        count = max(len(event.get("request_csv") or []) - 1, 0)
    first = accept.get("first_id", 1)
    ids = [str(first + i) if accept.get("as_text") else first + i for i in range(count)]
    out = dict(answer)
    out["body"] = {"participants": [{"registration_id": i} for i in ids]}
    return out
