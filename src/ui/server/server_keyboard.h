#pragma once
// A client workstation's keystroke for the window that has the keyboard focus: queued for the
// UI thread, which types it when a window has the focus. Any thread; false without a program.

bool typeKeyFromClient(char c);
