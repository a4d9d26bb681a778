/*
 * Turns key presses into editor commands and carries them out on an event whose places may change
 * meanwhile through new reads and other desks. A key goes through editorCommandForKey to command,
 * which wraps runCommand: it settles the cursor on the end row and completes the EditorAction that
 * tells the window what to open, close or repaint. Deleting and erasing note what the timer was
 * shown before a box opens and send it with the edit, so that a place changed since can be
 * refused. Refusals are put into words here. Cursor rows count from 0 and places from 1, hence the
 * +1 and -1 in many methods.
 */
#include "racedb/results_editor_model.h"

#include "core/main_loop.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_editor_device.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr int kHelpTopic = 1051;

}  // namespace

// Returns nullopt for a combination that is no command. Where Ctrl and Alt are tested in turn, the
// first test wins: Ctrl+Alt+F2 arms the delete. Letters are compared as capitals, so the caller
// has to pass them that way.
std::optional<EditorCommandCall> editorCommandForKey(const EditorKeyPress& k) {
    using C = EditorCommand;
    using K = EditorKey;
    auto call = [](C c, int argument = 0) { return std::optional<EditorCommandCall>(EditorCommandCall{c, argument}); };
    const bool plain = !k.ctrl && !k.alt;
    switch (k.key) {
    case K::Enter: return k.ctrl ? call(C::Insert) : plain ? call(C::Return) : std::nullopt;
    case K::Esc: return plain ? call(C::Exit) : std::nullopt;
    case K::Home: return k.ctrl ? call(C::First) : plain ? call(C::Home) : std::nullopt;
    case K::End: return k.ctrl ? call(C::Last) : std::nullopt;
    case K::Up: return k.alt ? call(C::MoveUp) : plain ? call(C::Up) : std::nullopt;
    case K::Down: return k.alt ? call(C::MoveDown) : plain ? call(C::Down) : std::nullopt;
    case K::PageUp: return plain ? call(C::PageUp) : std::nullopt;
    case K::PageDown: return plain ? call(C::PageDown) : std::nullopt;
    case K::F1: return plain ? call(C::Help) : std::nullopt;
    case K::F2: return k.ctrl ? call(C::ArmDelete) : k.alt ? call(C::EraseFromCursor) : call(C::Delete);
    case K::F3: return plain ? call(C::ModeBibs) : std::nullopt;
    case K::F4: return plain ? call(C::ModeTimes) : std::nullopt;
    case K::F5: return plain ? call(C::ModeBoth) : std::nullopt;
    case K::F6: return plain ? call(C::ShowSelects) : std::nullopt;
    case K::F7: return plain ? call(C::ShowFields) : std::nullopt;
    case K::F9: return k.ctrl ? call(C::LoadChipFile) : k.alt ? call(C::ImportNumbersReplace) : call(C::LoadBothF9);
    case K::F10:
    case K::F12: return plain ? call(C::Save) : std::nullopt;
    case K::Digit:
        // Alt+1 to Alt+9 give events 1 to 9 and Alt+0 gives event 10; a plain 0 would be turned
        // down by runCommand, which wants at least 1.
        if (k.alt && k.digit >= 0 && k.digit <= 9) return call(C::GotoEvent, k.digit == 0 ? 10 : k.digit);
        return std::nullopt;
    case K::Letter:
        // Ctrl and Alt held together match neither letter table, so such a press is no command.
        if (k.ctrl && !k.alt) {
            switch (k.letter) {
            case 'Z': return call(C::UndoDelete);
            case 'E': return call(C::Edit);
            case 'P': return call(C::InstantResult);
            default: return std::nullopt;
            }
        }
        if (k.alt && !k.ctrl) {
            switch (k.letter) {
            case 'A': return call(C::AutoAlign);
            case 'B': return call(C::SortByBib);
            case 'C': return call(C::ContinuousResults);
            case 'D': return call(C::DebugMode);
            case 'E': return call(C::EditEntry);
            case 'I': return call(C::Interpolate);
            case 'L': return call(C::Listings);
            case 'M': return call(C::MergeMode);
            case 'N': return call(C::NotFoundAdded);
            case 'S': return call(C::SelectTiming);
            case 'T': return call(C::SortByTime);
            case 'Y': return call(C::ChampionChipCommand);
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}

// ---- Commands ----

EditorAction ResultsEditorModel::command(EditorCommand command, int argument) {
    const bool wasOpen = edit_.open;
    // Reads that arrived since the last refresh: a cursor on the append row is still on it,
    // and a line typed there goes after them.
    followEnd();
    // Both are taken before the command runs, because its handler may change them.
    const bool following = followsEnd_;
    const int cursorBefore = cursor_;
    // Starts out false for each command, so a handler that wants the cursor kept on the end row
    // must set it anew, as Ctrl+End does.
    keepsEnd_ = false;
    reloadNote_.clear();
    EditorAction action = runCommand(command, argument);
    // Covers handlers that closed the edit without saying so in their action; otherwise the
    // window's box would outlive the model's edit.
    if (wasOpen && !edit_.open) action.closeInPlaceEdit = true;
    if (!action.commandLine) action.commandLine = commandLine_;
    // Compared before clampCursor, so a cursor that is merely pulled back into range does not
    // count as moved by the command.
    const bool moved = cursor_ != cursorBefore;
    const CountsAsked counts(*this);
    clampCursor();
    // Ctrl+End, a line stored on the end row, or a command that left the cursor there: the
    // cursor stays on the end row, whatever arrived meanwhile. A cursor the command moved is
    // on the end row when it is the append row now.
    if (keepsEnd_ || (following && !moved)) {
        // An open edit, a pending insertion or a running alignment belongs to a certain row, so
        // the cursor does not follow the end during these.
        followsEnd_ = !edit_.open && pendingInsertion_ == 0 && !aligning_;
        if (followsEnd_) seenLast_ = lastIndex();
    } else {
        noteCursor();
    }
    // The rows shown before are no longer what the window shows once it repaints.
    painted_.reset();
    return action;
}

// Cases that break share the action made here, which repaints. Cases that return hand back an
// action built elsewhere, and that one has to ask for its own repaint.
EditorAction ResultsEditorModel::runCommand(EditorCommand command, int argument) {
    using C = EditorCommand;
    EditorAction action;
    action.repaint = true;
    switch (command) {
    case C::Return: return returnKey();
    case C::Exit:
        cancelEdit();
        action.closeInPlaceEdit = true;
        action.close = true;
        break;
    case C::Home:
    case C::EditCancelled:
        cancelEdit();
        action.closeInPlaceEdit = true;
        break;
    case C::Up: moveUp(action); break;
    case C::Down: moveDown(action); break;
    case C::PageDown:
    case C::PageUp:
        cancelEdit();
        action.closeInPlaceEdit = true;
        // Just the lower end is held here; the upper one is left to clampCursor in command().
        cursor_ = std::max(cursor_ + (command == C::PageDown ? pageStep_ : -pageStep_), 0);
        break;
    case C::First:
    case C::Last:
        cancelEdit();
        action.closeInPlaceEdit = true;
        cursor_ = command == C::First ? 0 : lastIndex();
        // Ctrl+End means the end row itself, not the row number it has at this moment, so
        // command() keeps the cursor there as reads arrive.
        keepsEnd_ = command == C::Last;
        break;
    case C::ModeBibs: setMode(kEditBibs); break;
    case C::ModeTimes: setMode(kEditTimes); break;
    case C::ModeBoth: setMode(kEditBoth); break;
    case C::ShowSelects:
        cancelEdit();
        Settings.showSelects = !Settings.showSelects;
        break;
    case C::ShowFields: Settings.showNames = !Settings.showNames; break;
    case C::Delete: deleteAtCursor(); break;
    case C::ArmDelete:
        deleteArmed_ = !deleteArmed_;
        warning(deleteArmed_ ? "F2: Delete armed" : "F2: Delete disarmed");
        break;
    case C::UndoDelete:
        if (profile_.undoesDeletes) undoDelete();
        break;
    case C::EraseFromCursor: eraseFromCursor(); break;
    case C::Edit:
        openEdit(false);
        // Taken from the model's state, so the window is not told to open a box when no edit was
        // opened.
        action.openInPlaceEdit = edit_.open;
        break;
    case C::Insert:
        insertPlaceholder();
        action.openInPlaceEdit = edit_.open;
        break;
    case C::MoveUp: moveRow(false); break;
    case C::MoveDown: moveRow(true); break;
    case C::SortByBib:
    case C::SortByTime: {
        if (!profile_.sorts) {
            info(command == C::SortByBib ? "Sort by bib can only be done from QVServer."
                                         : "Sort by time can only be done from QVServer.");
            break;
        }
        const int result = command == C::SortByBib ? event_.sortByBib() : event_.sortByTime();
        if (result == kResultsCountsDiffer) warning("Can only sort if you have the\nsame number of bibs as times");
        else if (result == kResultsEmpty) warning("Can't sort empty times");
        recordCounts();
        break;
    }
    case C::AutoAlign: return runAlignment(false);
    case C::Interpolate:
        if (!profile_.interpolates) {
            // A profile without interpolation just shows the select times, or hides them when this
            // event is itself the select event.
            Settings.showSelects = !event_.select;
            if (event_.select) info("This IS a select event.");
            break;
        }
        return runAlignment(true);
    case C::SelectTiming: {
        bool on;
        {
            // The flag is read, flipped and read back under one hold, so no other change made
            // under the hold can fall in between. The mode is the editor's own and is set after
            // the hold has ended.
            auto lock = event_.hold();
            event_.setFlag(kSelectTiming, !event_.selectTiming());
            on = event_.selectTiming();
        }
        // Switching select timing on moves the editor to the numbers; switching it off leaves the
        // mode as it is.
        if (on) mode_ = kEditBibs;
        break;
    }
    case C::MergeMode: Settings.mergeMode = !Settings.mergeMode; break;
    case C::NotFoundAdded:
        cancelEdit();
        Settings.notFoundAdded = !Settings.notFoundAdded;
        break;
    case C::ContinuousResults: Settings.instantResults = !Settings.instantResults; break;
    case C::InstantResult: return instantResult();
    case C::AutoRefresh: Settings.autoRefresh = !Settings.autoRefresh; break;
    case C::DebugMode:
        debugMode_ = !debugMode_;
        action.debugWindow = debugMode_;
        break;
    case C::EditEntry: return editEntry();
    case C::Listings:
        cancelEdit();
        action.listings = true;
        break;
    case C::Results: action.results = true; break;
    case C::Help: action.helpTopic = kHelpTopic; break;
    case C::GotoEvent:
        // A number below 1 names no event: the editor stays open and a running edit is not
        // cancelled.
        if (argument < 1) return {};
        cancelEdit();
        action.close = true;
        action.openEvent = argument;
        break;
    case C::ChipAutoLoad: Settings.championChipAutoLoad = !Settings.championChipAutoLoad; break;
    case C::ChipMode: break;
    case C::ChampionChipCommand:
    case C::WtResend:
    case C::WtSetClock:
    case C::DeviceMode: return deviceCommand(command, argument);
    default: return fileCommand(command);
    }
    return action;
}

std::optional<EditorAction> ResultsEditorModel::key(const EditorKeyPress& key) {
    const std::optional<EditorCommandCall> call = editorCommandForKey(key);
    if (!call) return std::nullopt;
    // Where the profile does not print on Ctrl+P, the key is reported as no command. InstantResult
    // given straight to command() is not held back by this.
    if (call->command == EditorCommand::InstantResult && !profile_.ctrlPPrintsResult) return std::nullopt;
    return command(*call);
}

// ---- Delete, undo, erase, move ----

void ResultsEditorModel::deleteAtCursor() {
    using Status = ResultsStore::EntryStatus;
    const int place = cursor_ + 1;
    // What goes is what the timer sees now, before the box: the mode's halves of the place (in
    // F5 the whole place), as painted.
    const SeenPlace seen = seenAt(place);
    // Ctrl+Z puts it back between these.
    const SeenPlace before = place > 1 ? seenAt(place - 1) : SeenPlace{}, after = seenAt(place + 1);
    ResultsStore::EditorEdit edit;
    edit.kind = ResultsStore::EditKind::Delete;
    edit.place = place;
    if (editsBibs(mode_) && seen.record) edit.halves |= kPlaceRunners;
    if (editsTimes(mode_) && seen.time) edit.halves |= kPlaceTimes;
    // In F5 one shown half is enough to take both: a place with a runner and no time starts as
    // kPlaceRunners and goes out as the whole place.
    if (mode_ == kEditBoth && edit.halves != 0) edit.halves = kPlaceRunners | kPlaceTimes;
    edit.seenRecord = seen.record;
    edit.seenTime = seen.time;
    // The bibs of the place and its neighbours as the key finds them, for the words of a
    // put-back that finds no place (where Ctrl+Z puts back).
    std::array<std::string, 3> bibs;
    // Slot 0 is the place before, slot 1 the place itself and slot 2 the one after. For place 1,
    // slot 0 stays empty, as there is no place 0. This has to come before the edit, after which
    // other bibs may stand at these places.
    if (profile_.undoesDeletes)
        for (int i = 0; i < 3; ++i)
            if (place - 1 + i >= 1) bibs[static_cast<size_t>(i)] = bibAt(place - 1 + i);
    // An armed delete asks nothing, so F2 then acts at once.
    if (!deleteArmed_) {
        const ui::BoxAnswer answer = ui::uiHost().showMessageBox(
            ui::BoxKind::YesNoDefaultNo, "Quoravel",
            "(After response, use Ctrl-F2 if you want\nto remove this warning message.)\n\nDo you really want to "
            "delete this bib and/or time?");
        if (answer != ui::BoxAnswer::Yes) return;
    }
    // The row showed nothing in the lists this mode edits, so there is nothing to send.
    if (edit.halves == 0) return;
    const ResultsStore::EditDone done = event_.editPlaces(edit);
    // Dropped before the status is looked at, so that the early returns below do not leave the old
    // rows standing as what the timer sees.
    painted_.reset();
    switch (done.status) {
    case Status::Ok: break;
    case Status::Moved:
        placeChanged(place, "Nothing was deleted: look at the place again and press F2 to delete it.");
        return;
    case Status::SplitsPair:
        refused(edit.halves == kPlaceTimes ? "Deleting this time alone" : "Deleting this number alone", place);
        return;
    default: warning("Place " + std::to_string(place) + " was not deleted."); return;
    }
    // A runner whose place waited for a time went with his whole place.
    Undo undo;
    undo.place = place;
    undo.whole = done.whole;
    undo.flags = done.marks;
    // done.whole can widen the undo beyond what was asked: a delete in the numbers mode sends
    // kPlaceRunners alone, but if the whole place went, the time seen there is kept for the
    // put-back too.
    if ((edit.halves & kPlaceRunners) || done.whole) undo.bib = seen.record;
    if ((edit.halves & kPlaceTimes) || done.whole) undo.time = seen.time;
    undo.before = before;
    undo.after = after;
    undo.shownBib = bibs[1];
    undo.beforeBib = bibs[0];
    undo.afterBib = bibs[2];
    // A single step is remembered: this replaces whatever undo_ held, be it an earlier delete or a
    // typed entry.
    undo_ = undo;
    recordCounts();
    closeEditBox();
}

void ResultsEditorModel::undoDelete() {
    using Status = ResultsStore::EntryStatus;
    if (undo_.insertion) {
        undoInsertion();
        return;
    }
    // Emptied before the attempt, so a second Ctrl+Z does nothing, even when the put-back was
    // refused.
    const Undo undo = std::exchange(undo_, {});
    if (undo.place < 1 || (!undo.bib && !undo.time)) return;
    // Back between the neighbours it had, in the lists the delete changed, wherever reads and
    // other desks moved them since: a whole place with its marks, else its runner or its time.
    ResultsStore::EditorEdit edit;
    edit.kind = ResultsStore::EditKind::PutBack;
    edit.place = undo.place;
    // A whole place with a runner goes back into both lists, even if no time was seen with it.
    // Otherwise a runner goes back alone, and with no runner it is the time.
    edit.halves = undo.whole && undo.bib ? kPlaceRunners | kPlaceTimes : undo.bib ? kPlaceRunners : kPlaceTimes;
    edit.seenRecord = undo.bib;
    edit.seenTime = undo.time;
    edit.marks = undo.flags;
    edit.before = undo.before;
    edit.after = undo.after;
    const ResultsStore::EditDone done = event_.editPlaces(edit);
    painted_.reset();
    const std::string what = edit.halves == kPlaceTimes ? "time" : edit.halves == kPlaceRunners ? "number" : "place";
    switch (done.status) {
    case Status::Ok: cursor_ = done.place; break;
    case Status::Moved: warning(putBackMovedText(undo, edit.halves)); break;
    case Status::SplitsPair:
        // Only a number or a time alone is refused so: F5 cannot put it back either.
        warning("The deleted " + what + " was not put back: the " + (what == "time" ? "times" : "numbers") +
                " after it would move down one, and place " + std::to_string(done.place) + placeBib(done.place) +
                " holds its runner with the time of his own read, which would part them.");
        break;
    default: warning("The deleted " + what + " was not put back."); break;
    }
    recordCounts();
}

// Explains a refused put-back by looking up the former neighbours of the deleted entry in the
// lists as they stand now. halves limits both the comparison and the wording to the lists that
// were to be put back.
std::string ResultsEditorModel::putBackMovedText(const Undo& undo, unsigned halves) {
    const bool runners = halves & kPlaceRunners, times = halves & kPlaceTimes;
    const bool fractional = Settings.fractionalTimes;
    const bool start = event_.type == kEventStart;
    // A time of 0 counts as no time, except in a start event, where 0 is a time like another.
    const auto timed = [&](const SeenPlace& p) { return p.time && (*p.time != 0 || start); };
    // An entry in the lists put back, as the rows showed it.
    const auto shown = [&](const SeenPlace& p, const std::string& bib) {
        // A runner without a bib is named by his record number. A whole place then reads as number
        // and time joined by "at", or as the number alone when it has no time.
        const std::string number = bib.empty() && p.record ? "record " + std::to_string(*p.record) : bib;
        const std::string time = timed(p) ? editorTimeText(*p.time, fractional) : std::string();
        if (runners && times) return time.empty() ? number : number + " at " + time;
        return runners ? number : time;
    };
    // True when the neighbour had nothing in the lists concerned, as on the far side of the first
    // or the last place.
    const auto none = [&](const SeenPlace& p) { return !(runners && p.record) && !(times && p.time); };
    // The places now, in the lists put back.
    const CountsAsked counts(*this);
    // A list that is not put back is left at length 0, and one that cannot be fetched is treated
    // as empty as well, so the lookups below find nothing in it.
    const int f = runners ? finishers() : 0, t = times ? this->times() : 0;
    const std::vector<int> order =
        f > 0 ? event_.getFinsInNewlyAllocatedArray(0, f).value_or(std::vector<int>{}) : std::vector<int>{};
    const std::vector<int> held =
        t > 0 ? event_.getTimesInNewlyAllocatedArray(0, t).value_or(std::vector<int>{}) : std::vector<int>{};
    // The place nearest `near` that holds the neighbour, 0 when none does.
    const auto where = [&](const SeenPlace& p, int near) {
        // Walks to the end of the longer list. For a whole place the runner and the time must both
        // match at the same place; a neighbour without a time is matched by his record alone.
        int best = 0;
        const int last = std::max(static_cast<int>(order.size()), static_cast<int>(held.size()));
        for (int q = 1; q <= last; ++q) {
            const size_t i = static_cast<size_t>(q - 1);
            if (runners && p.record && (i >= order.size() || order[i] != *p.record)) continue;
            if (times && timed(p) && (i >= held.size() || held[i] != *p.time)) continue;
            // On a tie the lower place stays: with near at 10 and matches at 8 and 12, 8 is kept
            // because 12 is no nearer.
            if (best == 0 || std::abs(q - near) < std::abs(best - near)) best = q;
        }
        return best;
    };
    const std::string what = runners && times ? "place" : runners ? "number" : "time";
    const std::string neighbours = runners && times ? "places" : runners ? "numbers" : "times";
    const std::string among = runners && times ? "in the results" : runners ? "among the numbers" : "among the times";
    const auto now = [&](const SeenPlace& p, const std::string& bib, const char* side, int near) {
        const std::string entry = shown(p, bib) + ", which came " + side + " it, ";
        if (const int at = where(p, near)) return entry + "is at place " + std::to_string(at) + " now";
        // A whole place's runner still there with another time.
        const auto runner = std::find(order.begin(), order.end(), p.record.value_or(-1));
        if (!(runners && times) || !p.record || runner == order.end()) return entry + "is no longer " + among;
        const size_t i = static_cast<size_t>(runner - order.begin());
        return entry + "is at place " + std::to_string(i + 1) + " now with " +
               (i < held.size() && (held[i] != 0 || start) ? editorTimeText(held[i], fractional) : "no time");
    };
    // The neighbour that is gone, else both where they stand now.
    const bool beforeGone = !none(undo.before) && where(undo.before, undo.place - 1) == 0;
    const bool afterGone = !none(undo.after) && where(undo.after, undo.place) == 0;
    std::string why;
    // The order of the tests decides what is told. A side that had no neighbour is passed over for
    // the other one, and a single vanished neighbour is named alone. What remains, both gone or
    // both still found, names the two with where they stand now.
    if (none(undo.before)) why = "it was the first, and " + now(undo.after, undo.afterBib, "after", undo.place);
    else if (none(undo.after) || (beforeGone && !afterGone))
        why = now(undo.before, undo.beforeBib, "before", undo.place - 1);
    else if (afterGone && !beforeGone) why = now(undo.after, undo.afterBib, "after", undo.place);
    else
        why = now(undo.before, undo.beforeBib, "before", undo.place - 1) + ", and " +
              now(undo.after, undo.afterBib, "after", undo.place);
    // Empty when there is nothing to show, such as a deleted time of 0 outside a start event; the
    // brackets are then left out.
    const std::string entry = shown(SeenPlace{undo.bib, undo.time}, undo.shownBib);
    return "The deleted " + what + (entry.empty() ? "" : " (" + entry + ")") + " was not put back: the " + neighbours +
           " next to it have changed since it was deleted: " + why + ".\nType it again where it belongs.";
}

std::string ResultsEditorModel::bibAt(int place) {
    std::string bib;
    if (!event_.getBib(place, bib)) return {};
    // For a bib of blanks alone find_first_not_of gives npos, which min cuts down to the size, so
    // the whole text goes. With the loop below, "  42 " becomes "42".
    bib.erase(0, std::min(bib.find_first_not_of(' '), bib.size()));
    while (!bib.empty() && bib.back() == ' ') bib.pop_back();
    return bib;
}

// Looks up the first place that holds its runner to his own read. It can be the place itself,
// whose pair the edit would part, or a later one, whose pair would shift apart as one list closes
// up. With none found, the lists have changed since the refusal.
void ResultsEditorModel::refused(const std::string& what, int place) {
    const int first = event_.firstTogether(place);
    std::string text;
    if (first == place) {
        text = "Place " + std::to_string(place) + placeBib(place) +
               " holds its runner with the time of his own read.\n" + what + " would part them.";
    } else if (first > 0) {
        text = what + " would move the runners after place " + std::to_string(place) +
               " off the times of their own reads (place " + std::to_string(first) + placeBib(first) +
               " is the first of them).";
    } else {
        text = what + " was refused: the places have changed meanwhile.";
    }
    warning(text + "\nF5 (Nos & Times) changes places with their times.");
}

// Made to follow a place number directly, hence the leading blank: " (345)", or nothing when the
// place has no bib.
std::string ResultsEditorModel::placeBib(int place) {
    const std::string bib = bibAt(place);
    return bib.empty() ? std::string() : " (" + bib + ")";
}

// Takes the typed entry out by a delete of the halves that were typed. undo_ and the insertion
// note are cleared whatever the outcome, so this is tried once.
void ResultsEditorModel::undoInsertion() {
    const int place = undo_.place;
    // Only while the entry still stands where it was typed: the typed halves as typed, the
    // other half as it stands there now.
    const SeenPlace now = placeNow(place);
    ResultsStore::EditorEdit edit;
    edit.kind = ResultsStore::EditKind::Delete;
    edit.place = place;
    edit.halves = (undo_.bib ? kPlaceRunners : 0u) | (undo_.time ? kPlaceTimes : 0u);
    edit.seenRecord = undo_.bib ? undo_.bib : now.record;
    edit.seenTime = undo_.time ? undo_.time : now.time;
    const ResultsStore::EditDone done =
        place > 0 && edit.halves != 0 ? event_.editPlaces(edit) : ResultsStore::EditDone{};
    if (done.status == ResultsStore::EntryStatus::Ok) {
        // Back to the row the entry was typed on: place 8 is row 7.
        cursor_ = place - 1;
        message_ = "The entry typed at place " + std::to_string(place) + " was taken out again.";
    } else if (done.status == ResultsStore::EntryStatus::SplitsPair) {
        refused("Taking out the entry typed last", place);
    } else {
        info("The entry typed last has moved since; nothing was taken out.");
    }
    undo_ = {};
    insertionNote_.clear();
    recordCounts();
}

void ResultsEditorModel::eraseFromCursor() {
    using Status = ResultsStore::EntryStatus;
    const int n = cursor_;
    // From the highlighted place on, as the rows show them now, before the box: whatever
    // arrives meanwhile is not erased unseen.
    const SeenPlace seen = seenAt(n + 1);
    const auto [shownFinishers, shownTimes] = seenCounts();
    if (ui::uiHost().showMessageBox(ui::BoxKind::YesNo, "Quoravel", "Okay to erase from highlight on?") !=
        ui::BoxAnswer::Yes)
        return;
    ResultsStore::EditorEdit edit;
    edit.kind = ResultsStore::EditKind::EraseFrom;
    edit.place = n + 1;
    // cursor_ equals the number of places above the highlight, so a list reaches it when its count
    // is larger. With the cursor at 9, 9 finishers and 12 times, F5 sends the times alone, from
    // place 10 on.
    if (editsBibs(mode_) && n < shownFinishers) edit.halves |= kPlaceRunners;
    if (editsTimes(mode_) && n < shownTimes) edit.halves |= kPlaceTimes;
    // One list alone is refused past a together place even where it has nothing to cut.
    if (edit.halves == 0 && (mode_ == kEditBibs || mode_ == kEditTimes))
        edit.halves = mode_ == kEditBibs ? kPlaceRunners : kPlaceTimes;
    if (edit.halves == 0) return;
    edit.seenRecord = seen.record;
    edit.seenTime = seen.time;
    // The counts the timer saw go along as well, since the erase reaches past the one place whose
    // record and time are sent.
    edit.seenFinishers = shownFinishers;
    edit.seenTimes = shownTimes;
    const ResultsStore::EditDone done = event_.editPlaces(edit);
    painted_.reset();
    if (done.status == Status::Moved)
        placeChanged(n + 1, "Nothing was erased: look at the places again and press Alt+F2 to erase from there.");
    else if (done.status == Status::SplitsPair)
        refused(mode_ == kEditBibs ? "Erasing the numbers alone" : "Erasing the times alone", n + 1);
    recordCounts();
}

// Exchanges the row with its neighbour in the lists the mode edits. The cursor goes with it, so
// pressing the key again carries the same row further.
void ResultsEditorModel::moveRow(bool down) {
    cancelEdit();
    ResultsStore::BlockChange change;
    // kind, lists and x have to be filled in before blockNamedPlaces is asked below, as it is
    // handed the change to find the places whose seen contents are sent.
    change.kind = down ? ResultsStore::BlockKind::ExchangeDown : ResultsStore::BlockKind::ExchangeUp;
    change.lists = (editsBibs(mode_) ? kPlaceRunners : 0u) | (editsTimes(mode_) ? kPlaceTimes : 0u);
    change.x = cursor_;
    bool follows = true;
    if (change.lists == 0) {
        // Nothing to exchange: only the cursor moves.
        if (!down && (cursor_ == 0 || cursor_ >= finishers())) return;
    } else {
        // One change of the event, at the places the timer saw.
        change.seen = seenPlaces(blockNamedPlaces(change));
        const ResultsStore::BlockDone done = event_.changeBlock(change);
        if (blockNotMade(change.lists == kPlaceTimes ? "Moving this time alone" : "Moving this number alone", change,
                         done))
            return;
        follows = done.follows;
    }
    // After an exchange the event decides whether the cursor goes along; with no list to exchange
    // it simply steps.
    if (follows) cursor_ += down ? 1 : -1;
    event_.fetchCounts();
}

// Returns true when the change was not made, so that the caller can stop there. what is the start
// of a sentence, such as "Moving this time alone", and is completed here for a parted pair or a
// negative time.
bool ResultsEditorModel::blockNotMade(const std::string& what, const ResultsStore::BlockChange& change,
                                      const ResultsStore::BlockDone& done) {
    using Kind = ResultsStore::BlockKind;
    using Status = ResultsStore::BlockStatus;
    const std::string place = std::to_string(done.place);
    switch (done.status) {
    case Status::Ok: return false;
    case Status::Moved:
        placeChanged(done.place, "Nothing was changed: look at the places again and do it again.");
        return true;
    case Status::Full:
        warning(change.kind == Kind::InsertRunners ? "Too many finishers" : "Too many times");
        return true;
    case Status::Failed: return true;  // the link says why
    case Status::NegativeTime:
        warning(what + " would make the time of place " + place + placeBib(done.place) + ", " +
                editorTimeText(event_.getTime(done.place), Settings.fractionalTimes) +
                ", negative.\nNo time was changed.");
        return true;
    case Status::SplitsPair: break;
    }
    std::string instead;
    // Reverse and Swap are tested before wholeInF5 because they change the numbers alone even in
    // F5, so switching to that mode would not help. The last text is for changes that F5 would not
    // make whole either.
    if (change.kind == Kind::Reverse || change.kind == Kind::Swap)
        instead = "@REV and @SWAP change the numbers alone, in every mode; in F5 (Nos & Times) @MOVE moves whole "
                  "places with their times.";
    else if (done.wholeInF5 && change.kind == Kind::Move)
        instead = "In F5 (Nos & Times) @MOVE moves whole places with their times.";
    else if (done.wholeInF5 && change.kind == Kind::Delete)
        instead = "In F5 (Nos & Times) @DEL deletes whole places with their times.";
    else if (done.wholeInF5)
        instead = "In F5 (Nos & Times) Alt+Up and Alt+Down move whole places with their times.";
    else
        instead = "Move or delete that place whole in F5 (Nos & Times) first, or leave it out.";
    warning("Place " + place + placeBib(done.place) + " holds its runner with the time of his own read.\n" + what +
            " would part them.\n" + instead);
    return true;
}

// ---- Other commands ----

EditorAction ResultsEditorModel::instantResult() {
    cancelEdit();
    EditorAction action;
    // With entryAdded_ set the cursor has gone on past the entry just stored, so it is taken back
    // one row. The row then becomes a place: with 20 finishers, row 4 prints place 5, and row 20,
    // just after the last, prints place 20. Beyond that nothing is printed.
    int place = cursor_ - (entryAdded_ ? 1 : 0);
    const int f = finishers();
    if (place > f) return action;
    if (place != f) ++place;
    // Place 0 is what remains when there are no finishers, and it prints nothing.
    if (place >= 1) action.instantPrint = std::make_pair(place, event_.getFin(place));
    // Used up by this print, so the next one takes the cursor's row as it stands.
    entryAdded_ = false;
    return action;
}

EditorAction ResultsEditorModel::editEntry() {
    EditorAction action;
    // A row past the last finisher has no record, which -1 tells the window.
    action.openEntry = cursor_ + 1 <= finishers() ? event_.getFin(cursor_ + 1) : -1;
    return action;
}

// One text for the whole program, kept until it ends: the last chip command is offered again at
// the next prompt, whichever editor asks.
std::string& ResultsEditorModel::chipCommandText() {
    static std::string text;
    return text;
}

// A command reaches the device when its kind fits. Without a device the chip command draws a
// warning, while the others pass in silence.
EditorAction ResultsEditorModel::deviceCommand(EditorCommand command, int argument) {
    using Kind = ResultsEditorDevice::Kind;
    EditorAction action;
    switch (command) {
    case EditorCommand::ChampionChipCommand: {
        if (!device_) {
            warning("A serial port must be opened for communication with the Chip system");
            break;
        }
        if (device_->kind() != Kind::ChampionChip) break;
        std::optional<std::string> text =
            ui::uiHost().inputLine("ChampionChip command", "Enter ChampionChip CC-Talk Command:", chipCommandText(),
                                   static_cast<int>(kChipCommandLimit));
        // No text means the prompt was left without an answer; the remembered command stays as it
        // was.
        if (!text) break;
        // The prompt is given the same limit, but the text is cut here too, so what is remembered
        // and sent stays within it whatever the host returns.
        if (text->size() > kChipCommandLimit) text->resize(kChipCommandLimit);
        chipCommandText() = *text;
        device_->sendChipCommand(*text);
        break;
    }
    case EditorCommand::WtResend:
        if (device_ && device_->kind() == Kind::WinningTime) device_->resendData();
        break;
    case EditorCommand::WtSetClock:
        if (device_ && device_->kind() == Kind::WinningTime) device_->setClock();
        break;
    case EditorCommand::DeviceMode:
        if (device_ && device_->kind() != Kind::Other) device_->setDeviceMode(argument);
        // Asks for the repaint even when no device took the mode.
        action.repaint = true;
        break;
    default: break;
    }
    return action;
}
