#pragma once
// The warning shown when the database's memory is found in a state it should never reach.

// Shows "<what> The application may crash.\nPlease close the race and open it again.\nIf
// the problem persists, please contact " and the support contact.
void showCorruptionWarning(const char* what);

inline constexpr const char* kCorruptionSupportContact = "Quoravel support.";
