"""Report answers of the stand-in service: custom results, Pellmark report files, TFRRS.

A request is decoded beside the event it records:
- a form with a "request" value on a "custom-results/" path: "report_json" is that value
  parsed as JSON (or "report_error" when it is not JSON);
- a body of type application/pdf or text/plain: "body_sha256" and "body_length" of its bytes.

An answer may carry:
- "expect_body_file": a path; the request's body must be that file's bytes, byte for byte;
- "expect_report_rows": N; the decoded report (custom results form or JSON body) must hold
  one segment whose "rows" has N elements.
Otherwise the answer is 400 with an "error" member naming the mismatch.
"""

import hashlib
import json


def _bytes(event):
    return event.get("body", "").encode("latin-1")


def decode_request(event, kind):
    if kind in ("application/pdf", "text/plain"):
        raw = _bytes(event)
        event["body_sha256"] = hashlib.sha256(raw).hexdigest()
        event["body_length"] = len(raw)
    form = event.get("form") or {}
    if "custom-results/" in event.get("path", "") and "request" in form:
        try:
            event["report_json"] = json.loads(form["request"][0])
        except ValueError:
            event["report_error"] = True


def _report(event):
    if "report_json" in event:
        return event["report_json"]
    return event.get("json")


def _mismatch(answer, event):
    path = answer.get("expect_body_file")
    if path is not None:
        with open(path, "rb") as f:
            want = f.read()
        got = _bytes(event)
        if got != want:
            return "body: %d bytes, expected the %d bytes of %s" % (len(got), len(want), path)
    rows = answer.get("expect_report_rows")
    if rows is not None:
        report = _report(event)
        segments = report.get("segments") if isinstance(report, dict) else None
        if not isinstance(segments, list) or len(segments) != 1 or not isinstance(segments[0].get("rows"), list):
            return "report: not one segment with rows"
        if len(segments[0]["rows"]) != rows:
            return "report: %d rows, expected %d" % (len(segments[0]["rows"]), rows)
    return None


def render(answer, event):
    """The script's answer, or a refusal naming what the request got wrong."""
    problem = _mismatch(answer, event)
    if problem:
        return {"status": 400, "body": {"error": {"error_msg": "stand-in: " + problem}}, "mismatch": problem}
    return answer
