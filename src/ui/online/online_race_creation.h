#pragma once
// "Create race" and "Edit race" of the results service: the Create race dialog's document
// posted with the signed-in RunSignUp or results-service session, offered again while the
// service refuses it and the user wants to try again. The race selection offers it too when
// RunSignUp lists no race.

class wxWindow;

void createOrEditOnlineRace(wxWindow* parent, bool edit);
