#pragma once
// Eventbrite's paging: a list reply (attendees, events, organizations) carries a
// "pagination" object ("page_number", "page_count", "has_more_items", "continuation"). A
// page may hold fewer objects than the page size with more to come; the next page is asked
// for with the continuation token when there is one, else by its number.

#include <json/json.h>

#include <optional>
#include <string>

struct EventbritePaging {
    bool more = false;         // another page follows
    std::string continuation;  // the token that asks for it (may be empty)
    int nextPage = 0;          // its number, when the reply tells the page's
};

// What the reply's pagination object says; nullopt for a reply without one. Never throws.
std::optional<EventbritePaging> eventbritePaging(const Json::Value& reply);

// The query member that asks for the next page: "continuation=<token>" or "page=<n>";
// empty when nothing follows.
std::string eventbriteNextPageQuery(const EventbritePaging& paging);
