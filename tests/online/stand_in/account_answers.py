"""Answers of the stand-in service for the account requests, given when the test's script has
no answer of its own for the request: the results service's credits and notification
setting of a race, and Eventbrite's organizations of a token.

Each checks what the service would: the session's tmp_key and tmp_secret in the query, the
form of the setting, the Bearer header of a token (a token in the address is refused).

Shapes: RunSignUp's refusals are its documented error object, {"error": {"error_code",
"error_msg"}} (runsignup.com/API, "Error Codes"; code 6 is an expired or unknown session).
Eventbrite's organizations are its list shape ("Paginated Responses", eventbrite.com/
platform/api): the objects under "organizations" beside a "pagination" object, and its
refusals {"error", "error_description", "status_code"}."""

import re

CREDITS = re.compile(r"^/rest/race/(\d+)/results/result-credits$")
SETTINGS = re.compile(r"^/rest/race/(\d+)/results/settings$")
ORGANIZATIONS = re.compile(r"^(/[^/]+)?/users/me/organizations/$")


def refusal(status, text, code=6):
    return {"status": status, "body": {"error": {"error_code": code, "error_msg": text}}}


def eventbrite_refusal(status, error, text):
    return {"status": status, "body": {"error": error, "error_description": text, "status_code": status}}


def has_session(event):
    query = event.get("query", {})
    return bool(query.get("tmp_key", [""])[0]) and bool(query.get("tmp_secret", [""])[0])


def answer(method, path, event):
    """The answer to the request, or None when it is none of the account requests."""
    m = CREDITS.match(path)
    if m and method == "GET":
        if not has_session(event):
            return refusal(401, "not signed in")
        return {"body": {"race_id": int(m.group(1)), "result_credits": {"available": 25, "used": 5}}}
    m = SETTINGS.match(path)
    if m and method == "POST":
        if not has_session(event):
            return refusal(401, "not signed in")
        value = event.get("form", {}).get("supports_notifications", [""])
        if value not in (["T"], ["F"]):
            return refusal(400, "bad supports_notifications", 103)
        return {"body": {"race_id": int(m.group(1)), "supports_notifications": value[0]}}
    if ORGANIZATIONS.match(path) and method == "GET":
        if "token" in event.get("query", {}):
            return eventbrite_refusal(400, "ARGUMENTS_ERROR", "token in the address")
        headers = {k.lower(): v for k, v in event.get("headers", [])}
        if not headers.get("authorization", "").startswith("Bearer ") or len(headers["authorization"]) <= 7:
            return eventbrite_refusal(401, "NO_AUTH", "An OAuth token is required for this request.")
        return {"body": {"pagination": {"object_count": 2, "page_number": 1, "page_size": 50, "page_count": 1,
                                        "has_more_items": False},
                         "organizations": [{"name": "Lake Runners", "id": "4411"},
                                           {"name": "Trail Club", "id": "5522"}]}}
    return None
