/*
 * Chooses the dialog model by the race's online platform, shows it modally on the UI thread and
 * translates its result code into a text and an ignore flag. Both travel back in one Answer, and
 * the caller's flag is set from it afterwards.
 */
#include "ui/listing/column_placeholder_dialog.h"

#include "listing/listing_online_hooks.h"
#include "racedb/race_files.h"
#include "racedb/selection_dialogs.h"
#include "ui/racedb/selection_windows.h"
#include "ui/base/wx_ui_host.h"

#include <memory>

std::optional<std::string> askPlaceholderWithDialog(const std::string& heading, bool& ignore) {
    ignore = false;
    struct Answer {
        std::optional<std::string> text;
        bool ignored = false;
    };
    Answer answer = WxUiHost::instance().runOnUiThread(
        [&]() -> Answer {
            const int platform = currentOnlinePlatform();
            std::unique_ptr<GetHeader> model =
                platform == kPlatformPellmark
                    ? std::make_unique<GetPXHeader>(heading, raceFiles().openForReading("PellmarkMapping.txt"))
                    : std::make_unique<GetHeader>(heading, platform);
            ColumnChoiceWindow window(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, *model);
            window.ShowModal();
            switch (model->result()) {
            case DialogModel::kOk: return {model->choice, false};
            case GetHeader::kIgnoredResult: return {std::string(), true};
            // No text and no ignore flag, unlike Ignore, whose text is present but empty; a caller
            // has to test the optional before the string.
            default: return {};
            }
        },
        Answer{});
    ignore = answer.ignored;
    return answer.text;
}
