#pragma once
// The once-a-minute RTRT upload of the changed registrations that follows the RTRT sync
// download, on the main loop's sync worker: the same upload as Online > RTRT > Upload
// registrations > Changed registrations, without a wait dialog. One at a time; nothing while
// a download started from the menus runs.

// Uploads the registrations changed since the last upload, on the calling thread. Returns
// the number of records sent in accepted batches.
int runRtrtSyncUpload();
