#pragma once
// The upload of one saved entrant to the RunSignUp family while its sync switch is on (the
// data-entry window, the server's entry connections): the record goes out as a one-row CSV
// document, RunSignUp's layout (mode 5) while the RunSignUp switch is on, else the results
// service's (mode 7), to the event of the entrant's mapped "event_name" field. The document
// is built at once from the record as saved; the request runs on one background worker, in
// the order the saves came, so a save never waits for the network. One entrant's upload
// stores no upload time: "new and modified" would then pass over entrants changed before it
// and never sent.

#include "online/uploads/registration_uploads.h"

#include <chrono>
#include <functional>

// Queues the record's upload; false when no switch applies or nothing can be sent (a box
// says why when the entrant lacks an event).
bool queueEntrantUpload(const UploadForm& form, int record);

// Runs the job on the same worker, after the uploads queued before it (the other services'
// uploads of a saved entrant). Its info and warning boxes come as notices.
void queueEntrantJob(std::function<void()> job);

// The record was deleted: its online registration id is emptied and the profile saved.
void forgetEntrantRegistration(int record);

// Stops the worker after its current upload (race close); queued uploads are dropped.
void stopEntrantUploads();
// Waits until no upload is queued or running; false when the time ran out (tests).
bool waitForEntrantUploads(std::chrono::milliseconds timeout);
