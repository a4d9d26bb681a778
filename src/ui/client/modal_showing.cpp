/*
 * Counts the open modal dialogs through a wxWidgets hook, which is registered once and lives as
 * long as the program.
 */
#include "ui/client/modal_showing.h"

#include <wx/modalhook.h>

namespace {

class ModalCounter : public wxModalDialogHook {
public:
    int open = 0;

protected:
    int Enter(wxDialog*) override {
        ++open;
        // wxID_NONE lets the dialog be shown; another value would become its result instead.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {
        if (open > 0) --open;
    }
};

ModalCounter& counter() {
    static ModalCounter hook;
    return hook;
}

bool watching = false;

}  // namespace

bool modalShowing() { return counter().open > 0; }

void watchModalDialogs() {
    if (watching) return;
    watching = true;
    counter().Register();
}
