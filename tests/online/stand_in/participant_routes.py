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
    "leave": {"after_pages": n, "ids": [i, ...]},   participants i leave the list (a refund,
                                                    a transfer) once n pages were served
    "change": {"after_pages": n, "changes": {...}, "arrive": k},   once n pages were served
                                    the changes apply (a "last_modified" of "now" is the
                                    stand-in's clock) and k registrations arrive after the last
    "events": {"12": {member: value}},   members replaced when the query asks for that event
    "event_ids": [11, 12],   participant i belongs to event event_ids[(i - 1) % n]: a query
                             asking several of them gets one block per event, each paged alone
}

The page asked for is cut from the participants modified at or after the query's
modified_after_timestamp, by results_per_page and either after_registration_id with sort
"registration_id ASC" (the paging RunSignUp's help on downloading participants advises) or
page, as the service pages them. The session must be in the query, else the service's
documented error object comes back ({"error": {"error_code": 6, "error_msg": ...}}).

The shape is RunSignUp's "Get Race Participants" (runsignup.com/API/race/:race_id/
participants/GET): one event asked for gives one object, {"event": {"event_id", "participants":
[]}, "participants": [...]} (the participants stand beside the event, its own list stays
empty); several events (a comma-separated event_id) give a list of such objects.
"""


import threading
import time

_SERVED_LOCK = threading.Lock()


def _served(spec):
    """How many pages of this answer were served before this one (counted here)."""
    with _SERVED_LOCK:
        n = spec.get("_served", 0)
        spec["_served"] = n + 1
    return n


def _state(spec, served):
    """The list as it stands after `served` pages: (count, changes, gone ids)."""
    count = spec["count"]
    changes = dict(spec.get("changes") or {})
    gone = set()
    leave = spec.get("leave")
    if leave and served >= leave.get("after_pages", 0):
        gone = set(leave.get("ids") or [])
    change = spec.get("change")
    if change and served >= change.get("after_pages", 0):
        with _SERVED_LOCK:
            if "_now" not in change:
                change["_now"] = int(time.time())
        for k, v in (change.get("changes") or {}).items():
            merged = dict(changes.get(k) or {})
            merged.update({n: (change["_now"] if x == "now" else x) for n, x in v.items()})
            changes[k] = merged
        for k in range(count + 1, count + 1 + change.get("arrive", 0)):
            changes[str(k)] = {"last_modified": change["_now"]}
        count += change.get("arrive", 0)
    return count, changes, gone


def _participant(spec, i, changes):
    p = {
        "registration_id": spec.get("first_id", 1000) + i,
        "bib_num": i,
        "last_modified": spec.get("modified_base", 1700000000) + i,
        "user": {"first_name": "First%d" % i, "last_name": "Last%d" % i, "gender": "M" if i % 2 else "F"},
    }
    change = changes.get(str(i))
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
    served = _served(spec)
    asked = query.get("event_id", [""])[0]
    if asked in (spec.get("events") or {}):
        spec = dict(spec, **spec["events"][asked])
    count, changes, gone = _state(spec, served)
    size = int(query.get("results_per_page", ["50"])[0])
    number = int(query.get("page", ["1"])[0])
    since = int(query.get("modified_after_timestamp", ["0"])[0])
    first_id = spec.get("first_id", 1000)
    by_id = query.get("sort", [""])[0] == "registration_id ASC"
    after = int(query.get("after_registration_id", ["0"])[0] or 0) if by_id else 0
    # Participant i was modified at modified_base + i unless a change says otherwise: the
    # page is cut from the ids without making every participant.
    base = spec.get("modified_base", 1700000000)
    moved = {int(k): v["last_modified"] for k, v in changes.items() if "last_modified" in v}
    first = max(1, since - base, after - first_id + 1)
    if not moved and not gone:
        lo = first + (number - 1) * size
        ids = list(range(lo, min(count, lo + size - 1) + 1))
    else:
        ids = [i for i in range(first, count + 1) if i not in moved and i not in gone]
        ids += [i for i, modified in moved.items()
                if modified >= since and after - first_id < i <= count and i not in gone]
        ids.sort()
        ids = ids[(number - 1) * size: number * size]
    if spec.get("event_ids") and "," in asked:
        events = spec["event_ids"]
        blocks = []
        for asked_event in asked.split(","):
            mine = [i for i in range(first, count + 1)
                    if str(events[(i - 1) % len(events)]) == asked_event and i not in gone][:size]
            blocks.append({"event": {"event_id": int(asked_event), "participants": []},
                           "participants": [_participant(spec, i, changes) for i in mine]})
        return {"status": 200, "body": blocks}
    chosen = [_participant(spec, i, changes) for i in ids]
    block = {"event": {"event_id": spec.get("event_id", 11), "participants": []}, "participants": chosen}
    return {"status": 200, "body": [block] if "," in asked else block}


def zapevent_page(spec, event):
    """ZapEvent's CSV page: "zapevent_pages": {"count", "first_id", "activity_id", "header",
    "clubs": {"i": text}, "leave": {"after_pages": n, "ids": [i, ...]}} - the participants after
    the query's after_participant_id in participant id order, paged; participants i leave the
    list once n pages were served."""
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
    _, _, gone = _state(spec, _served(spec))
    rows = []
    for i in range(1, spec["count"] + 1):
        pid = spec.get("first_id", 100) + i
        if pid <= after or i in gone:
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
