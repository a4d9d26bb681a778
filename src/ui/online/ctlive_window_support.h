#pragma once
// What the ChronoTrack Live commands share: the open race's client (made on first use, with
// the credential dialog when no login is stored) and the mapping question asked on the
// window thread while a worker waits.

#include "online/clients/ctlive_client.h"
#include "online/downloads/field_mapping.h"

#include <atomic>
#include <memory>

class wxWindow;
struct FieldDef;

// The client, or null after a box says why. With askLogin a missing login opens the
// credential dialog (OK makes the client, Cancel ends); without it the box says noLogin.
std::shared_ptr<CTLiveClient> ctLiveClientFor(wxWindow* parent, bool askLogin, const char* noLogin = "Can't find login");
// The question of a column, asked on the window thread.
FieldQuestion ctLiveFieldQuestion(FieldDef* form, const std::atomic<bool>& cancelled);
