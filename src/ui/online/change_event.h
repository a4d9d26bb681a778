#pragma once
// "Change event" of a data-entry field: the entrant shown is moved to another event of the
// race on RunSignUp, and the new event name and registration id are stored in the record.
// Offered on every field while the race's entrants come from RunSignUp or the program's own
// results service; it acts only on the field mapped to "event_name".

#include "ui/base/command_ids.h"

#include <string>

class EnterWindow;
struct FieldDef;

inline constexpr int CM_CHANGE_EVENT = commandId(40482);
inline constexpr const char* kSelectEventCaption = "Select event";
inline constexpr const char* kRunSignUpMappingFile = "RunSignUp_fields_mapping.ini";

// True while the race's online platform has registrations to move.
bool changeEventOffered();

void changeEvent(EnterWindow& window, FieldDef& field);
