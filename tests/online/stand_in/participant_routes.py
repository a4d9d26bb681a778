"""Participant pages of the stand-in service (RunSignUp's shape), made from a description in
the answer instead of a body:

"participant_pages": {
    "count": N,              participants of the event, registration ids first_id + 1 ..
    "first_id": 1000,
    "event_id": 11,
    "modified_base": 1700000000,   participant i was last modified at modified_base + i
    "changes": {"i": {member: value}},   members of participant i replaced (and merged into
                                         "user" for "first_name", "last_name")
    "skip_user": [i, ...],   participants given without "user" (the download skips them)
}

The page asked for is cut from the participants modified at or after the query's
modified_after_timestamp, by results_per_page and page, as the service pages them. The
session must be in the query, else the service's documented error object comes back
({"error": {"error_code": 6, "error_msg": ...}}).

The shape is RunSignUp's "Get Race Participants" (runsignup.com/API/race/:race_id/
participants/GET): one event asked for gives one object, {"event": {"event_id", "participants":
[]}, "participants": [...]} (the participants stand beside the event, its own list stays
empty); several events (a comma-separated event_id) give a list of such objects.
"""


def _participant(spec, i):
    p = {
        "registration_id": spec.get("first_id", 1000) + i,
        "bib_num": i,
        "last_modified": spec.get("modified_base", 1700000000) + i,
        "user": {"first_name": "First%d" % i, "last_name": "Last%d" % i, "gender": "M" if i % 2 else "F"},
    }
    change = (spec.get("changes") or {}).get(str(i))
    if change:
        for name, value in change.items():
            if name in ("first_name", "last_name", "gender"):
                p["user"][name] = value
            else:
                p[name] = value
    if i in (spec.get("skip_user") or []):
        del p["user"]
    return p


def page(spec, event):
    query = event.get("query", {})
    if not query.get("tmp_key", [""])[0] or not query.get("tmp_secret", [""])[0]:
        return {"status": 200, "body": {"error": {"error_code": 6, "error_msg": "session expired"}}}
    size = int(query.get("results_per_page", ["50"])[0])
    number = int(query.get("page", ["1"])[0])
    since = int(query.get("modified_after_timestamp", ["0"])[0])
    # Participant i was modified at modified_base + i unless a change says otherwise: the
    # page is cut from the ids without making every participant.
    base = spec.get("modified_base", 1700000000)
    changes = spec.get("changes") or {}
    moved = {int(k): v["last_modified"] for k, v in changes.items() if "last_modified" in v}
    first = max(1, since - base)
    if not moved:
        lo = first + (number - 1) * size
        chosen = [_participant(spec, i) for i in range(lo, min(spec["count"], lo + size - 1) + 1)]
    else:
        ids = [i for i in range(first, spec["count"] + 1) if i not in moved]
        ids += [i for i, modified in moved.items() if modified >= since and i <= spec["count"]]
        ids.sort()
        chosen = [_participant(spec, i) for i in ids[(number - 1) * size: number * size]]
    block = {"event": {"event_id": spec.get("event_id", 11), "participants": []}, "participants": chosen}
    asked = query.get("event_id", [""])[0]
    return {"status": 200, "body": [block] if "," in asked else block}


def zapevent_page(spec, event):
    """ZapEvent's CSV page: "zapevent_pages": {"count", "first_id", "activity_id", "header",
    "clubs": {"i": text}} - the participants after the query's after_participant_id, paged."""
    import csv
    import io
    query = event.get("query", {})
    if not query.get("tmp_key", [""])[0]:
        return {"status": 200, "body": "Error: not signed in\n", "content_type": "text/csv"}
    size = int(query.get("results_per_page", ["50"])[0])
    number = int(query.get("page", ["1"])[0])
    after = int(query.get("after_participant_id", ["0"])[0])
    header = spec.get("header") or ["participant_id", "activity_id", "first_name", "last_name", "last_modified",
                                    "club"]
    rows = []
    for i in range(1, spec["count"] + 1):
        pid = spec.get("first_id", 100) + i
        if pid <= after:
            continue
        values = {"participant_id": str(pid), "activity_id": str(spec.get("activity_id", 31)),
                  "first_name": "Zed%d" % i, "last_name": "Runner%d" % i, "last_modified": str(1700000000 + i),
                  "club": (spec.get("clubs") or {}).get(str(i), "Club %d" % i)}
        rows.append([values.get(name, "") for name in header])
    chosen = rows[(number - 1) * size: number * size]
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(header)
    writer.writerows(chosen)
    return {"status": 200, "body": out.getvalue(), "content_type": "text/csv"}
