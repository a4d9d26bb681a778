#pragma once
// What the program's start-up installs for the race, for tests that run without it: location
// questions put to the installed UI host or to a test's own function, and the events' timing
// parts (location mapping, its question, chip-line parser) from a test's own functions.

#include "core/ui_host.h"
#include "racedb/race_parts.h"
#include "racedb/race_windows.h"
#include "support/scoped_install.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// Location questions go to the test's function; without one nothing is asked.
struct ScriptedLocationQuestions : RaceWindows {
    std::function<void(const ui::Question&, std::shared_ptr<ui::AnswerSlot>)> ask;
    bool askAboutLocation(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) override {
        if (!ask) return false;
        ask(question, std::move(slot));
        return true;
    }
};

// Installed while it lives: the location questions asked, and their slots, kept for the test
// to look at and answer when it likes.
struct CapturedLocationQuestions {
    CapturedLocationQuestions() {
        questions.ask = [this](const ui::Question& q, std::shared_ptr<ui::AnswerSlot> slot) {
            asked.push_back(q);
            slots.push_back(std::move(slot));
        };
    }
    std::vector<ui::Question> asked;
    std::vector<std::shared_ptr<ui::AnswerSlot>> slots;
    ScriptedLocationQuestions questions;
    ScopedInstall<RaceWindows> installed{raceWindowsSlot(), questions};
};

// Location questions go to the installed UI host, as the program puts them.
struct LocationQuestionsToUi : RaceWindows {
    bool askAboutLocation(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) override {
        ui::uiHost().ask(question, std::move(slot));
        return true;
    }
};

// The events' timing parts from the test's functions; each missing one answers as without
// the devices (no mapping, no open question, no parser).
struct ScriptedEventTiming : RaceParts {
    std::function<Dictionary*()> mapping;
    std::function<std::shared_ptr<ui::AnswerSlot>()> keepQuestion;
    std::function<bool(const std::string&, EventResults*)> chipLine;
    Dictionary* locationMapping() override { return mapping ? mapping() : nullptr; }
    std::shared_ptr<ui::AnswerSlot> mappingQuestion() override { return keepQuestion ? keepQuestion() : nullptr; }
    bool parseChipLine(const std::string& line, EventResults* event) override {
        return chipLine && chipLine(line, event);
    }
};

}  // namespace qvtest
