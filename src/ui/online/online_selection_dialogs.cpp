/*
 * Shows modal lists of what an online service sent and turns the chosen row back into the item
 * behind it. Each constructor makes the rows for the base dialog, keeps the source data and binds
 * its own OK handler, which stores the answer before it closes the dialog. Organizations and Xact
 * events are shown in the order of their data, so the row number is the index. Categories and
 * results are sorted for display, so there the row's text is matched against the data instead.
 */
#include "ui/online/online_selection_dialogs.h"

#include "core/json_number.h"
#include "online/clients/xact_event_details.h"
#include "ui/base/wx_ui_host.h"

#include <wx/button.h>
#include <wx/listbox.h>

#include <algorithm>
#include <cctype>

namespace {

// A row is read back as the list shows it, at most this long.
constexpr size_t kRowLength = 254;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 would be where char is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The rows in the list's alphabetical order (blind to case; equal rows keep their order).
wxArrayString sortedRows(std::vector<std::string> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    wxArrayString out;
    for (const std::string& row : rows) out.Add(WxUiHost::toWx(row));
    return out;
}

wxArrayString rowsInOrder(const std::vector<std::pair<std::string, std::string>>& pairs) {
    wxArrayString out;
    for (const auto& pair : pairs) out.Add(WxUiHost::toWx(pair.first));
    return out;
}

// The chosen row's text; nullopt with no row chosen.
std::optional<std::string> chosenRow(const SelectListDialog& dialog) {
    const int row = dialog.selection();
    if (row < 0) return std::nullopt;
    std::string text = WxUiHost::fromWx(dialog.list()->GetString(static_cast<unsigned>(row)));
    if (text.size() > kRowLength) text.resize(kRowLength);
    return text;
}

// The event objects of a reply's array, in its order; anything else is left out.
std::vector<Json::Value> xactEventsOf(const Json::Value& events) {
    std::vector<Json::Value> out;
    if (events.isArray())
        for (const Json::Value& event : events)
            if (event.isObject()) out.push_back(event);
    return out;
}

// The constructor fills events_ through the same xactEventsOf, so row i is always events_[i]. From
// an object, a number and an object come two rows, and row 1 is the third element of the reply.
wxArrayString xactEventRows(const Json::Value& events) {
    wxArrayString out;
    for (const Json::Value& event : xactEventsOf(events)) {
        const Json::Value& name = event["name"];
        out.Add(WxUiHost::toWx(xactEventDate(event) + ": " + (name.isString() ? name.asString() : std::string())));
    }
    return out;
}

// OK is the default button. With no row chosen it also takes the first focus: a list taking
// the focus selects its first row, which the user never chose.
void okIsDefault(SelectListDialog& dialog) {
    auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
    if (!ok) return;
    ok->SetDefault();
    if (dialog.selection() < 0) ok->SetFocus();
}

}  // namespace

// Base classes are initialised before members, so the rows are read from organizations before
// organizations_ takes its contents. The two sorted dialogs below depend on the same order.
SelectEventbriteOrganization::SelectEventbriteOrganization(wxWindow* parent,
                                                           std::vector<std::pair<std::string, std::string>> organizations)
    : SelectListDialog(parent, "Select organization", rowsInOrder(organizations)),
      organizations_(std::move(organizations)) {
    okIsDefault(*this);
    Bind(wxEVT_BUTTON, &SelectEventbriteOrganization::onOk, this, wxID_OK);
}

void SelectEventbriteOrganization::onOk(wxCommandEvent&) {
    const int row = selection();
    chosenId_ = row >= 0 && row < static_cast<int>(organizations_.size()) ? organizations_[static_cast<size_t>(row)].second
                                                                          : std::string();
    EndModal(wxID_OK);
}

SelectOnlineCategory::SelectOnlineCategory(wxWindow* parent, std::vector<std::string> texts, bool metaEvent)
    : SelectListDialog(parent, metaEvent ? "Select Xact meta event" : "Select event category", sortedRows(texts)),
      texts_(std::move(texts)) {
    okIsDefault(*this);
    Bind(wxEVT_BUTTON, &SelectOnlineCategory::onOk, this, wxID_OK);
}

void SelectOnlineCategory::onOk(wxCommandEvent&) {
    // An answer from an earlier OK is dropped first, so OK with no row chosen leaves the text
    // empty.
    chosen_.clear();
    if (const std::optional<std::string> row = chosenRow(*this))
        for (const std::string& text : texts_)
            if (row->find(text) != std::string::npos) {
                chosen_ = text;
                break;
            }
    EndModal(wxID_OK);
}

SelectOnlineResults::SelectOnlineResults(wxWindow* parent, std::vector<std::string> names)
    : SelectListDialog(parent, "Select RunSignUp event", sortedRows(names)), names_(std::move(names)) {
    // This must come before okIsDefault, which looks at the selection to decide whether OK takes
    // the focus.
    list()->SetSelection(wxNOT_FOUND);
    okIsDefault(*this);
    Bind(wxEVT_BUTTON, &SelectOnlineResults::onOk, this, wxID_OK);
}

void SelectOnlineResults::onOk(wxCommandEvent&) {
    chosen_.reset();
    if (const std::optional<std::string> row = chosenRow(*this))
        for (size_t i = 0; i < names_.size(); ++i)
            if (lower(names_[i]) == lower(*row)) {
                // The answer is the position in the names as given, not the row: "Half", "10K" is
                // shown as "10K", "Half", and choosing row 0 gives index 1.
                chosen_ = i;
                break;
            }
    EndModal(wxID_OK);
}

SelectOnlineXactEvent::SelectOnlineXactEvent(wxWindow* parent, Json::Value events, std::optional<long long> preselectId)
    : SelectListDialog(parent, "Select event", xactEventRows(events)), events_(xactEventsOf(events)) {
    int preselected = wxNOT_FOUND;
    if (preselectId)
        for (size_t i = 0; i < events_.size(); ++i) {
            const Json::Value& id = events_[i]["id"];
            if (jsonNumber<long long>(id) == preselectId) preselected = static_cast<int>(i);
        }
    // With no match this is wxNOT_FOUND, which clears the selection, so okIsDefault then moves the
    // focus to OK.
    list()->SetSelection(preselected);
    okIsDefault(*this);
    Bind(wxEVT_BUTTON, &SelectOnlineXactEvent::onOk, this, wxID_OK);
}

void SelectOnlineXactEvent::onOk(wxCommandEvent&) {
    // The event of the chosen row itself: two events of one name stay apart.
    const int row = selection();
    // With no row chosen, selection() is negative and the answer becomes a null value.
    chosen_ = row >= 0 && row < static_cast<int>(events_.size()) ? events_[static_cast<size_t>(row)] : Json::Value();
    EndModal(wxID_OK);
}
