// Stands in for the Active registration service's library: its three entry points, which
// do nothing here.
extern "C" int DownloadRegistrations() { return 0; }
extern "C" int ShowValidationResults() { return 0; }
extern "C" int UploadResults() { return 0; }
