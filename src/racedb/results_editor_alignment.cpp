/*
 * Brings an event's times into line with its select event, and words what the timer is asked or
 * told on the way. runAlignment finds the select event, then either interpolates in one call or
 * hands autoAlign a callback. That callback turns a question into a cursor position and a
 * highlighted range, has the window show them, and passes the timer's answer back. The text and
 * button functions work from the question alone and touch no model state. Once started, both ways
 * end in recordCounts.
 */
#include "racedb/results_editor_model.h"

#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_interpolation.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

// ---- Alignment ----

std::string alignQuestionText(const AlignQuestion& q, bool fractional) {
    using Kind = AlignQuestion::Kind;
    switch (q.kind) {
    case Kind::NoGoodPlaceYet:
        return "Problem with Highlighted Time.\nReturn and start again at a good select time or skip this problem?";
    case Kind::BadSelectTime:
        return "Problem with highlighted select time.\nReturn (Cancel) and fix or skip (S) this problem?";
    case Kind::SuspiciousLate:
        return "Highlighted select time is suspicious.\nWe'll ignore it.  Okay?  Press Cancel to quit";
    case Kind::InsertTimes: {
        std::string time;
        if (fractional) {
            char text[32];
            // The time is in hundredths of a second: 83456 splits into 13 minutes, 54 seconds and
            // 56 hundredths and reads 13:54.56. A negative value is raised to 0 first, because its
            // remainders would print with minus signs.
            const int t = std::max(q.time, 0);
            std::snprintf(text, sizeof text, "%02d:%02d.%02d", t / 6000 % 60, t / 100 % 60, t % 100);
            time = text;
        } else {
            time = editorTimeText(q.time, false);
        }
        if (q.gap == 1) return "Okay to insert a time of " + time + " just past the highlighted time?";
        return "Okay to insert " + std::to_string(q.gap) + " times of " + time + " just past the highlighted time?";
    }
    case Kind::SuspiciousEarly: return "Highlighted select time is suspicious.\nSkip this problem?  Cancel to quit.";
    case Kind::ExtraWithoutMatch:
        return "Extra times.  No matching select time.\nSkip the problem or Cancel to go back and fix.";
    case Kind::ExtraTimes:
        return "Highlighted times are extra.\nDelete them? (Okay), Insert bandits (I) or Skip this problem (S).  "
               "Cancel to quit.";
    case Kind::Done: return "Done with automatic alignment";
    case Kind::NotMade: return alignNotMadeText(q);
    }
    return {};
}

// Says what was not done and then why. A question about extra times can lead to two changes, so
// the answer tells a delete (Okay) from an insertion of bandits; a change of another kind is
// worded as an insertion of times.
std::string alignNotMadeText(const AlignQuestion& q) {
    using Status = ResultsStore::BlockStatus;
    const bool deletes = q.change == AlignQuestion::Kind::ExtraTimes && q.answer == kAlignOk;
    const bool bandits = q.change == AlignQuestion::Kind::ExtraTimes && !deletes;
    // One is said without a number: a gap of 1 gives "the highlighted time", a gap of 3 "the
    // highlighted 3 times".
    const auto count = [](int n, const char* one, const char* many) {
        return n == 1 ? std::string(one) : std::to_string(n) + " " + many;
    };
    std::string what = deletes   ? "the highlighted " + count(q.gap, "time", "times") + " could not be deleted"
                       : bandits ? count(q.gap, "a bandit", "bandits") + " could not be inserted at place " +
                                       std::to_string(q.rangeFirst)
                                 : count(q.gap, "a time", "times") + " could not be inserted after place " +
                                       std::to_string(q.rangeFirst);
    std::string text = "Automatic alignment stopped: " + what + ".\n";
    // Reads "Place 12 (345)", or "Place 12" when the question carries no bib.
    const std::string place = "Place " + std::to_string(q.place) + (q.bib.empty() ? "" : " (" + q.bib + ")");
    switch (q.status) {
    case Status::SplitsPair:
        text += place + " holds its runner with the time of his own read, and the " +
                (bandits ? "runners from place " + std::to_string(q.rangeFirst) + " on would move off their times"
                         : "times after place " + std::to_string(q.rangeFirst) + " would move off their runners") +
                ".\nMove that place whole in F5 (Nos & Times), or set the times right by hand, then align again.";
        break;
    case Status::Moved:
        text += placeChangedText(q.place) + "\nNothing was changed there: look at the places again and align again.";
        break;
    case Status::Full: text += bandits ? "Too many finishers" : "Too many times"; break;
    default: text += "Nothing was changed there."; break;
    }
    return text;
}

// The first flag stands for inserting bandits (I), the second for skipping (S), as the question
// texts offer them. Kinds that fall to the default get neither, so a text that comes to mention
// one of these answers needs its case here too.
std::pair<bool, bool> alignQuestionButtons(const AlignQuestion& q) {
    using Kind = AlignQuestion::Kind;
    switch (q.kind) {
    case Kind::NoGoodPlaceYet:
    case Kind::BadSelectTime:
    case Kind::SuspiciousEarly:
    case Kind::ExtraWithoutMatch: return {false, true};
    case Kind::ExtraTimes: return {true, true};
    default: return {false, false};
    }
}

EditorAction ResultsEditorModel::runAlignment(bool interpolate) {
    EditorAction action;
    action.repaint = true;
    if (!Settings.showSelects) Settings.showSelects = true;
    if (event_.select) {
        info("This IS a select event.");
        Settings.showSelects = false;
        return action;
    }
    EventResults* select = selectEvent();
    if (!select) {
        info("There is no matching select event");
        return action;
    }
    if (interpolate) {
        if (ui::uiHost().showMessageBox(ui::BoxKind::YesNo, "Quoravel", "Going to do interpolation. Okay?") !=
            ui::BoxAnswer::Yes)
            return action;
        const InterpolationOutcome outcome = interpolateFromSelect(event_, *select);
        using Kind = InterpolationOutcome::Kind;
        char text[160];
        switch (outcome.kind) {
        case Kind::TooFew: info("Too few results to interpolate"); break;
        case Kind::DuplicateSelects:
            std::snprintf(text, sizeof text, "Duplicate selects at places %u and %u.",
                          static_cast<unsigned>(outcome.first), static_cast<unsigned>(outcome.second));
            info(text);
            break;
        case Kind::SelectTimesOutOfOrder:
            std::snprintf(text, sizeof text, "Select time for place %u not in order.",
                          static_cast<unsigned>(outcome.first));
            info(text);
            break;
        case Kind::PlacesOutOfOrder:
            std::snprintf(text, sizeof text,
                          "Select places out of order at place %u in select event or place %u in event",
                          static_cast<unsigned>(outcome.first), static_cast<unsigned>(outcome.second));
            info(text);
            break;
        case Kind::Done: {
            // The hold covers just the flag. The bit is or-ed in, so marks left by other changes
            // stay set.
            auto lock = event_.hold();
            event_.changed |= kTimesChanged;
            break;
        }
        }
        recordCounts();
        return action;
    }
    // While this is set, command() does not tie the cursor to the end row. It has to be cleared
    // again once autoAlign returns.
    aligning_ = true;
    // Brings the setting to the hundredths that times are held in: 3 becomes 300.
    const int tolerance = Settings.maxSelectDifference * 100;
    const bool fractional = Settings.fractionalTimes;
    // Holds locals by reference, so it must not be kept beyond this call. The cursor and range are
    // set before showAlignment, so the window can show the places in question before the timer has
    // to answer.
    AlignAsk ask = [&](const AlignQuestion& q) {
        cursor_ = q.cursor;
        alignFirst_ = q.rangeFirst;
        alignLast_ = q.rangeLast;
        // Places count from 1 and rows from 0: select place 8 is row 7, and place 0 gives -1, the
        // value the row is reset to after the run.
        alignSelectRow_ = q.selectPlace - 1;
        clampCursor();
        if (callbacks_.showAlignment) callbacks_.showAlignment();
        // These two kinds just report, so the align callback is not called for them.
        if (q.kind == AlignQuestion::Kind::Done || q.kind == AlignQuestion::Kind::NotMade) {
            info(alignQuestionText(q, fractional));
            return kAlignOk;
        }
        // With nobody to ask, the answer is cancel, not consent.
        return callbacks_.align ? callbacks_.align(q) : kAlignCancel;
    };
    // The callback moves cursor_ during the run; the value returned here replaces that at the end.
    cursor_ = autoAlign(event_, *select, cursor_, tolerance, ask);
    aligning_ = false;
    alignFirst_ = alignLast_ = 0;
    alignSelectRow_ = -1;
    recordCounts();
    return action;
}
