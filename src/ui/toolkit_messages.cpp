/*
 * Replaces the active wxWidgets log target with one that logs each record on arrival and queues
 * errors and warnings until Flush shows them.
 */
#include "ui/toolkit_messages.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"

#include <string>
#include <vector>
#include <wx/log.h>

namespace {

class ToolkitMessages : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
        // Verbose and debug messages of the toolkit are its own business.
        if (level > wxLOG_Info) return;
        const std::string text = message.utf8_string();
        // Lower levels are graver: a warning (2) is queued, while a plain message (3) is logged as
        // LOG_INFO only.
        const bool shown = level <= wxLOG_Warning;
        logWrite(level <= wxLOG_Error ? LOG_ERROR : shown ? LOG_WARNING : LOG_INFO, QV_HERE, __LINE__,
                 "The toolkit says: " + text);
        DebugLog("The toolkit says: %s", text.c_str());
        if (shown) waiting_.push_back(text);
    }

public:
    // At idle, on the window thread.
    void Flush() override {
        wxLog::Flush();
        std::vector<std::string> waiting;
        // Emptying the member first keeps a Flush that runs while a box is open from showing the
        // same texts again.
        waiting.swap(waiting_);
        for (const std::string& text : waiting) warningBox("%s", text.c_str());
    }

private:
    std::vector<std::string> waiting_;
};

}  // namespace

// SetActiveTarget hands back the previous target, which the caller then owns.
void installToolkitMessages() { delete wxLog::SetActiveTarget(new ToolkitMessages()); }
