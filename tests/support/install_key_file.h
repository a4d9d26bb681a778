#pragma once
// The install-time key file of the tests' settings folder.

#include <filesystem>
#include <optional>
#include <string>

namespace qvtest {

// Writes the key file into the settings folder with a random "Log cipher key" (the one of the
// test program that started this one, if any); false when it cannot be written.
bool writeTestInstallKeyFile(const std::filesystem::path& settingsFolder);
// Copies this program's key file into another program's settings folder (a program a test
// starts with settings of its own), so both read the same log.
void shareInstallKeyFile(const std::filesystem::path& settingsFolder);

// Puts this program's key file back as it was when it goes out of scope.
class KeptInstallKeyFile {
public:
    KeptInstallKeyFile();
    ~KeptInstallKeyFile();
    KeptInstallKeyFile(const KeptInstallKeyFile&) = delete;
    KeptInstallKeyFile& operator=(const KeptInstallKeyFile&) = delete;
    // Makes the file hold these lines, or removes it.
    void set(const std::optional<std::string>& lines);

private:
    std::optional<std::string> text_;
};

}  // namespace qvtest
