// The settings file, as a timer may edit it by hand: read, saved, and read again. A save
// must read back as the same settings, and saving those again must write the same file.

#include "fuzz_support.h"

#include "platform/settings_store.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;  // a folder of its own
    const std::filesystem::path file = race.path("settings.reg");
    race.write("settings.reg", qvfuzz::textOf(data, size));
    platform::SettingsStore store(file);
    if (!store.load()) return 0;
    const std::string saved = store.serialize();
    race.write("settings.reg", saved);
    platform::SettingsStore again(file);
    if (!again.load()) std::abort();
    if (again.badLines() != 0 || again.serialize() != saved) std::abort();
    return 0;
}
