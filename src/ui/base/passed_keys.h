#pragma once
// Keys that reach a window which only passes the keyboard focus on (a work window's frame,
// the results editor's grid) in the moment before it has passed it: the window passes the
// focus at once and the key goes on to the window that holds it now, as if that window had
// held the focus when the key came. Nothing typed ahead of a window that opens is lost.

#include <wx/event.h>

class wxWindow;

// The key's hook event sent again from `to` up through its parents; true when one of them
// used the key.
bool passHookOn(const wxKeyEvent& hook, wxWindow& to);
// The character typed into `to` when it is a text box, else handed to its own handling.
void passCharOn(const wxKeyEvent& key, wxWindow& to);
