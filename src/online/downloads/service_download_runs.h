#pragma once
// The runs of the services that download a whole race at once (RaceEntry, RTRT, SignMeUp,
// imATHLETE, ActiveWorks, Eventbrite, GetMeRegistered, ESEO) and the stamps each service keeps
// after a complete run.

#include "online/downloads/participant_download.h"
#include "online/clients/race_lists.h"
#include "online/downloads/service_init_data.h"

#include <vector>

// True for the services whose download command fetches the whole race in one run.
bool wholeRaceDownload(OnlineService service);

// The whole race's run from the stamps kept (cleared by the caller for a full download).
// imATHLETE's asks for the full list when its last run did not end whole.
ParticipantDownload wholeRaceRun(OnlineService service, const OnlineRace& race, const ServiceInitData& data,
                                 bool incremental);

// Before a run of a service that counts the runs itself (imATHLETE) asks anything: its kept
// stamp is cleared in the race's init data, so the next run after one that does not end whole
// (failed, cancelled, or the program stopped) reads the full list. False when the init data
// cannot be written.
[[nodiscard]] bool clearStampBeforeRun(OnlineService service, int regSystem, const ServiceInitData& data,
                                       const std::vector<InitDataEvent>& events);

// Takes the stamps of a complete download (its runs, one per event or one for the race) into
// the service's init data: ActiveWorks its latest modified date, Pellmark and imATHLETE the
// service's clock when its earliest run began, the others their newest text stamp.
void keepServiceStamps(OnlineService service, const std::vector<DownloadOutcome>& outcomes, ServiceInitData& data);
