/*
 * Loads the Active registration library on demand and hands out its entry points through one
 * shared record, which stays empty until loadActiveLibrary has succeeded.
 */
#include "online/clients/active_library.h"

#include "core/app_globals.h"
#include "core/message_boxes.h"
#include "platform/dynamic_library.h"

namespace {

ActiveLibrary entries;
// Never closed: the entry points stay valid until the program ends.
platform::DynamicLibrary* library = new platform::DynamicLibrary;

}  // namespace

const ActiveLibrary& activeLibrary() { return entries; }

// Returns true on failure, after a box, and false when the library is ready. A set
// DownloadRegistrations marks it as loaded, so further calls return at once.
bool loadActiveLibrary() {
    if (entries.DownloadRegistrations) return false;
    if (!library->isOpen() && !library->open(homePath, kActiveLibraryFile)) {
        infoBox("Can't load the Active registration library %s\n(%s).", kActiveLibraryName,
                platform::DynamicLibrary::sharedName(kActiveLibraryFile).c_str());
        return true;
    }
    void* download = library->symbol("DownloadRegistrations");
    if (!download) {
        infoBox("Problem finding DownloadRegistrations()");
        return true;
    }
    entries.DownloadRegistrations = download;
    // These two are stored unchecked: a library without them still counts as loaded.
    entries.ShowValidationResults = library->symbol("ShowValidationResults");
    entries.UploadResults = library->symbol("UploadResults");
    return false;
}

void unloadActiveLibraryForTesting() {
    entries = {};
    library->close();
}
