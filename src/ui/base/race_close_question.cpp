#include "ui/base/race_close_question.h"

#include "core/ui_host.h"
#include "timing/device_rows.h"

bool okayToCloseRace() {
    const ui::BoxKind question =
        deviceRows().size() > 0 ? ui::BoxKind::OkCancelDefaultCancel : ui::BoxKind::OkCancel;
    return ui::uiHost().showMessageBox(question, "Close", "Okay to close this race?") == ui::BoxAnswer::Ok;
}
