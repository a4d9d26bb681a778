"""Pellmark's team download in the stand-in: an event's team types, teams and participants,
made from one script entry {"pellmark_teams": {...}} (no "path") with these members:

  event        the event id of the paths /api/v1/events/<event>/teams/types, .../teams and
               .../participants (paged by the "offset" and "limit" of the query)
  token        the Bearer token every request must carry; another gets 401 with
               {"error": 401, "message": "Unauthorized"} and a mismatch
  teams        the number of teams (ids 1..teams; team t is of type 1 + t % 2, type 1 with
               a category); "members" participants each (id t * 100 + k, "Runner t-k")
  member_count the "memberCount" each team states (default: members)
  leader       the member k whose name is the team's "teamLeader" (default 1)
  teamless     participants without a team (ids from 900000)
  refuse_teams a refusal {"error", "message"} given to every teams page
The last member of every team bought one swag item and the first has a dob; the others have
neither. A request with another limit than 250 is a mismatch.
"""

import re

PATH = re.compile(r"^/api/v1/events/([^/]+)/(teams/types|teams|participants)$")


def _config(script, event_id):
    for entry in script:
        spec = entry.get("pellmark_teams")
        if spec and str(spec.get("event")) == event_id:
            return spec
    return None


def _team(spec, t):
    members = spec.get("members", 3)
    leader = spec.get("leader", 1)
    return {"teamId": t, "teamName": "Team %d" % t, "teamLeader": "Runner %d-%d" % (t, leader),
            "memberCount": spec.get("member_count", members), "teamTypeId": 1 + t % 2}


def _participant(spec, t, k):
    members = spec.get("members", 3)
    p = {"participantId": t * 100 + k, "name": "Runner %d-%d" % (t, k), "firstName": "First%d" % k,
         "lastName": "Team%d" % t, "teamId": t, "isActive": True, "gender": 1 + k % 2, "age": 30 + k,
         "bibNumber": "%d%02d" % (t, k), "swag": {}, "registrationQuestions": {}, "emergencyContact": {}}
    if k == 1:
        p["dob"] = "1984-11-05"
    if k == members:
        p["swag"] = {"data": [{"swagId": 3, "swagOptionId": 9, "swagName": "Shirt", "swagOptionName": "M",
                               "quantityPurchased": 1}]}
    return p


def _participants(spec):
    out = []
    for t in range(1, spec.get("teams", 0) + 1):
        for k in range(1, spec.get("members", 3) + 1):
            out.append(_participant(spec, t, k))
    for n in range(spec.get("teamless", 0)):
        out.append({"participantId": 900000 + n, "name": "Solo %d" % n, "teamId": 0, "isActive": True})
    return out


def _page(items, event, total):
    query = event.get("query", {})
    offset = int(query.get("offset", ["0"])[0] or 0)
    limit = int(query.get("limit", ["0"])[0] or 0)
    return {"body": {"data": items[offset:offset + limit], "metadata": {"totalResults": total}}}


def answer(method, path, event, script):
    """The answer to a Pellmark team request, or None when no entry of the script serves it."""
    m = PATH.match(path)
    if method != "GET" or not m:
        return None
    spec = _config(script, m.group(1))
    if spec is None:
        return None
    headers = {k.lower(): v for k, v in event.get("headers", [])}
    if headers.get("authorization", "") != "Bearer " + spec.get("token", ""):
        return {"status": 401, "body": {"error": 401, "message": "Unauthorized"}, "mismatch": "bad token"}
    if not headers.get("user-agent", "").startswith("Quoravel/"):
        return {"status": 400, "body": {"error": 400, "message": "no agent"}, "mismatch": "no User-Agent"}
    kind = m.group(2)
    if kind == "teams/types":
        return {"body": {"data": [
            {"teamTypeId": 1, "eventId": m.group(1), "teamTypeName": "Corporate", "minParticipantsRequired": 2,
             "maxParticipantsAllowed": 10, "teamCategoryType": {"teamCategoryTypeId": 4,
                                                               "teamCategoryTypeName": "Open", "type": "mixed"}},
            {"teamTypeId": 2, "eventId": m.group(1), "teamTypeName": "Family", "minParticipantsRequired": 1,
             "maxParticipantsAllowed": 6}]}}
    if event.get("query", {}).get("limit", [""])[0] != "250":
        return {"status": 400, "body": {"error": 400, "message": "bad limit"}, "mismatch": "limit not 250"}
    if kind == "teams":
        if spec.get("refuse_teams"):
            return {"status": 401, "body": spec["refuse_teams"]}
        teams = [_team(spec, t) for t in range(1, spec.get("teams", 0) + 1)]
        return _page(teams, event, len(teams))
    participants = _participants(spec)
    return _page(participants, event, len(participants))
