#include "ui/client/client_main_frame.h"

#include "ui/command_ids.h"

void ClientMainFrame::openEnter(int record) {
    if (record < 0) raceCommand(CM_ENTER_EDIT_NAMES);
    else openEntryAt(record);
}

void ClientMainFrame::startCloseTimer() { closeTimer_.StartOnce(100); }

void ClientMainFrame::raceCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    ProcessWindowEventLocally(command);
}
