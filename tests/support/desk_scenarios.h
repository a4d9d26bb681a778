#pragma once
// Two desks on one event, said once as a table of scenarios that each fixture with two desks
// runs: QVServer's results editor on the race's own event, the other desk calling that event
// (tests/racedb/desk_edits_test.cpp), and the workstation's editor over the real server, the
// other desk a second workstation's link (tests/client/desks_meet_test.cpp). The other desk
// changes the event between the timer's keys and while one of the editor's boxes is up: each
// edit goes by what the timer saw when he pressed its key, and where that place changed since,
// nothing changes and he is told. Ctrl+Z puts a deleted entry back between its neighbours, or
// says what changed; a block command refused is told; a desk's correction keeps the place's
// marks.
//
// A scenario names its runners 1, 2, ... and each fixture maps them to records of its race
// (runner(), bib()); the times are the scenarios' own.

#include "core/ui_host.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store_interface.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class EventResults;

namespace qvtest {

// The editor's boxes: each runs `whileUp` (once) before it is answered as a timer who says
// yes to every question would.
class DeskBoxes : public ui::HeadlessUi {
public:
    std::function<void()> whileUp;
    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override;
    // True when a box shown since the last reset() holds the text.
    bool said(const std::string& text);
};

// What a fixture gives the scenarios.
class DeskSides {
public:
    virtual ~DeskSides() = default;
    // The record of the scenario's runner, and the bib the timer types for him.
    virtual int runner(int n) = 0;
    virtual std::string bib(int n) = 0;
    // The event as the editor's program opens it, and that program's editor profile (with
    // Ctrl+Z's put-back where `undoes`).
    virtual EventResults& editorEvent() = 0;
    virtual ResultsEditorProfile editorProfile(bool undoes) = 0;
    // The other desk's hold on the same event (in process the event itself).
    virtual EventResults& otherDesk() = 0;
    // A device's read stored for the event as the other desk stores it.
    virtual ResultsStore::ReadStore read(ResultsStore::ReadKind kind, int record, int time) = 0;
    // From now on, the requests that change places the editor's event sends are counted
    // (changesSent()); nullopt where it sends none (in process).
    virtual void countChanges() {}
    virtual std::optional<int> changesSent() { return std::nullopt; }
};

// Runs every scenario over the fixture's desks (the boxes installed as the UI host).
void runDeskScenarios(DeskSides& sides, DeskBoxes& boxes);

}  // namespace qvtest
