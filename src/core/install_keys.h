#pragma once
// The install-time key file "service_keys.ini" beside the settings: keys issued to this
// installation (online services, the keypad's code, the event log's key). One "name=value" a
// line, '#' starts a comment. The file is empty by default and never part of the sources; its
// values are never logged or shown.

#include <filesystem>
#include <string>

inline constexpr const char* kInstallKeyFile = "service_keys.ini";

// The key file's path (beside the settings store).
std::filesystem::path installKeyFilePath();
// The named key; empty when the file or the name is missing. Names compare without case; a
// name given twice takes its last value.
std::string installKey(const std::string& name);
