#pragma once
// Online > <service> > Download registrations: the race chosen earlier, full or incremental
// (and which events), then the download on the online worker with its wait dialog. The
// mapping question of a new online field is asked on the window thread while the worker
// waits. The events' download stamps are kept only after every event downloaded whole.

#include "online/clients/service_client.h"
#include "racedb/delimited_import.h"

#include <atomic>
#include <string>

class wxWindow;
struct FieldDef;

// allEvents: every event of the race (no event list in the dialog).
void downloadRegistrations(wxWindow* parent, OnlineService service, bool allEvents);

// The mapping question of a download's worker, asked on the window thread while the worker
// waits; Cancel once nobody waits for the download any more.
ImportFieldChoice askFieldOnWindowThread(const std::string& name, FieldDef* form, const std::atomic<bool>& cancelled);
