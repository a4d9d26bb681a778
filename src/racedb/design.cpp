/*
 * Carries out the form designer's commands on a FormLayout. The response table maps command ids to
 * the Cm methods, most of which hand straight over to the layout, while enabled() decides from the
 * layout's selection and clipboard what is offered. Dialogs, the client area and the actual
 * closing come from callbacks that the window sets. Done and Back both close through closeNow,
 * whose flag lets CanClose pass without asking about lost changes again.
 */
#include "racedb/design.h"

#include "core/help.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "core/race_state.h"
#include "racedb/form_file.h"
#include "racedb/validation_file.h"

namespace {

// The validation settings are applied to a form that was read, so they come second and are left
// out when there is none; the null form is then passed on to the layout.
FormPtr readDesignForm(const std::string& folder, const std::string& name) {
    FormPtr form(readFormFile(folder + name + ".frm"));
    if (form) readValidationFile(folder + name + ".val.xml", form.get());
    return form;
}

}  // namespace

Design::Design(std::string folder, std::string name, CellSize cell, int columns, int rows)
    : folder_(std::move(folder)), name_(std::move(name)), layout_(readDesignForm(folder_, name_), cell, columns, rows) {
    // Failure to get the lock is not reported here: the caller has to ask lockHeld() before
    // showing the designer.
    lock_.acquire(raceLockPath(folder_, name_));
    layout_.newTextColour = Settings.enterFontColor;
    layout_.newBackColour = Settings.enterBgColor;
    // The callback is looked up when a field is edited, so the window may set editField after
    // construction; until then an edit counts as cancelled. The lambda holds this, so the Design
    // must stay at its address.
    layout_.editField = [this](FieldDef& field) { return editField && editField(field); };
}

const CommandTarget::Table& Design::table() {
    static const Table t{on(CM_CUT, &Design::CmCut),
                         on(CM_COPY, &Design::CmCopy),
                         on(CM_PASTE, &Design::CmPaste),
                         on(CM_DELETE, &Design::CmDelete),
                         on(CM_DELETE_KEY, &Design::CmDelete),
                         on(CM_PROPERTIES, &Design::CmProperties),
                         on(CM_NEW_FIELD, &Design::CmNewField),
                         on(CM_NEW_LABEL, &Design::CmNewLabel),
                         on(CM_HELP, &Design::CmHelp),
                         on(CM_DONE, &Design::CmDone),
                         on(CM_BACK, &Design::CmBack),
                         on(CM_UP, &Design::CmUp),
                         on(CM_DOWN, &Design::CmDown),
                         on(CM_LEFT, &Design::CmLeft),
                         on(CM_RIGHT, &Design::CmRight)};
    return t;
}

bool Design::enabled(int id) const {
    switch (id) {
    case CM_CUT:
    case CM_COPY:
    case CM_DELETE:
    case CM_PROPERTIES: return layout_.current != nullptr;
    // Paste needs something on the clipboard and no current field, the opposite of cut and copy.
    case CM_PASTE: return layout_.clipboard() && !layout_.current;
    case CM_NEW_FIELD:
    case CM_NEW_LABEL: return !layout_.current;
    default: return answers(id);
    }
}

void Design::CmCut() { layout_.cut(); }
void Design::CmCopy() { layout_.copy(); }
void Design::CmPaste() { layout_.paste(); }
void Design::CmDelete() { layout_.remove(); }
void Design::CmProperties() { layout_.properties(); }

// The field is created before its properties are asked for, so newFieldClosed must be called on
// cancel as well, to let the layout settle what becomes of it. Without an editField callback the
// result is a cancel.
void Design::CmNewField() {
    FieldDef* field = layout_.newField();
    const bool ok = editField && editField(*field);
    layout_.newFieldClosed(field, ok);
}

void Design::CmNewLabel() { layout_.newLabel(); }
void Design::CmHelp() { showHelpTopic(kHelpTopic); }

// A form that fails the check leaves the designer open. A declined save shows no status, and a
// successful one closes without a question because the first test short-circuits the second.
void Design::CmDone() {
    if (!layout_.checkForSave()) return;
    const FormSaveResult saved =
        saveDesignedForm(layout_.header(), layout_.rows, layout_.columns, folder_, name_, saveOptions);
    if (saved != FormSaveResult::Declined) showSaveStatus(saved == FormSaveResult::Saved, folder_ + name_ + ".frm");
    if (saved == FormSaveResult::Saved || yesNoAlertBox("Okay to throw away changes?") == 'Y') closeNow();
}

void Design::CmBack() {
    if (agreeToLoseChanges()) closeNow();
}

bool Design::CanClose() { return closing_ || agreeToLoseChanges(); }

bool Design::agreeToLoseChanges() { return !layout_.modified || yesNoAlertBox("Okay to throw away changes?") == 'Y'; }

void Design::closeNow() {
    // Set before the callback runs, since closing the window may call CanClose, which would
    // otherwise ask again while the layout is still marked modified.
    closing_ = true;
    if (close) close();
}

// Without a window rectangle the grid's own size is the limit: 80 columns of cells 8 wide give a
// width of 640.
void Design::move(int dx, int dy) {
    const LayoutRect client =
        clientRect ? clientRect()
                   : LayoutRect{0, 0, layout_.columns * layout_.cell.width, layout_.rows * layout_.cell.height};
    layout_.moveCurrent(dx, dy, client);
}

void Design::CmUp() { move(0, -1); }
void Design::CmDown() { move(0, 1); }
void Design::CmLeft() { move(-1, 0); }
void Design::CmRight() { move(1, 0); }
