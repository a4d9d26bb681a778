#pragma once
// The small "Select Dialog"s that pick one item of a list an online service gave: an
// Eventbrite organization, a result category (or a meta event), a RunSignUp event, an Xact
// event. Each answers
// after OK only; Cancel leaves its answer empty. ("Select event" of a race list is
// select_online_event.h.)

#include "ui/base/select_list_dialog.h"

#include <json/value.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The organizations (name, id) in their order, the first selected. The chosen id, else "".
class SelectEventbriteOrganization : public SelectListDialog {
public:
    SelectEventbriteOrganization(wxWindow* parent, std::vector<std::pair<std::string, std::string>> organizations);
    const std::string& chosenId() const { return chosenId_; }

private:
    void onOk(wxCommandEvent&);
    std::vector<std::pair<std::string, std::string>> organizations_;
    std::string chosenId_;
};

// The texts in alphabetical order, the first selected. The answer is the first text, in the
// order given, found inside the chosen row; "" when none is.
class SelectOnlineCategory : public SelectListDialog {
public:
    SelectOnlineCategory(wxWindow* parent, std::vector<std::string> texts, bool metaEvent);
    const std::string& chosen() const { return chosen_; }

private:
    void onOk(wxCommandEvent&);
    std::vector<std::string> texts_;
    std::string chosen_;
};

// The event names in alphabetical order, none selected. The answer is the index of the first
// name, in the order given, equal to the chosen row ignoring case.
class SelectOnlineResults : public SelectListDialog {
public:
    SelectOnlineResults(wxWindow* parent, std::vector<std::string> names);
    std::optional<size_t> chosen() const { return chosen_; }

private:
    void onOk(wxCommandEvent&);
    std::vector<std::string> names_;
    std::optional<size_t> chosen_;
};

// Xact events as "YYYY-MM-DD: name" rows in the order given; the row whose "id" equals the
// given id starts selected (the last such row), none when no id matches. The answer is a copy
// of the chosen event; null after Cancel or with no row chosen.
class SelectOnlineXactEvent : public SelectListDialog {
public:
    SelectOnlineXactEvent(wxWindow* parent, Json::Value events, std::optional<long long> preselectId);
    const Json::Value& chosen() const { return chosen_; }

private:
    void onOk(wxCommandEvent&);
    // The events shown, one per row.
    std::vector<Json::Value> events_;
    Json::Value chosen_;
};
