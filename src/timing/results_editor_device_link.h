#pragma once
// The device row bound to a results editor: the first row whose event is unset or the editor's
// event and whose device is a ChampionChip, Winning Time or AMB Elite decoder. The row is
// looked up again at every call, so a row stopped meanwhile is never used. Run on the thread
// that polls the rows (the UI thread).

#include "racedb/results_editor_device.h"

#include <memory>

class EventResults;

// The link of the event's bound row, or null when no such row runs.
std::unique_ptr<ResultsEditorDevice> resultsEditorDevice(EventResults& event);
