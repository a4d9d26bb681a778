#include "support/install_key_file.h"

#include "core/install_keys.h"
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace qvtest {

namespace fs = std::filesystem;

bool writeTestInstallKeyFile(const fs::path& settingsFolder) {
    std::error_code ec;
    fs::create_directories(settingsFolder, ec);
    // Test programs a test starts (a child of its own, the program) inherit the key.
    constexpr const char* kInherited = "QV_TEST_LOG_KEY";
    std::string key = std::getenv(kInherited) ? std::getenv(kInherited) : "";
    if (key.size() != 64) {
        std::random_device random;
        key.clear();
        for (int i = 0; i < 64; ++i) key += "0123456789abcdef"[random() % 16];
        ::setenv(kInherited, key.c_str(), 1);
    }
    std::ofstream out(settingsFolder / kInstallKeyFile);
    out << "Log cipher key=" << key << "\n";
    return static_cast<bool>(out.flush());
}

void shareInstallKeyFile(const fs::path& settingsFolder) {
    std::error_code ec;
    if (!fs::exists(installKeyFilePath(), ec)) return;
    fs::create_directories(settingsFolder, ec);
    fs::copy_file(installKeyFilePath(), settingsFolder / kInstallKeyFile, fs::copy_options::overwrite_existing, ec);
}

KeptInstallKeyFile::KeptInstallKeyFile() {
    if (fs::exists(installKeyFilePath())) text_ = readFile(installKeyFilePath());
}

KeptInstallKeyFile::~KeptInstallKeyFile() { set(text_); }

void KeptInstallKeyFile::set(const std::optional<std::string>& lines) {
    std::error_code ec;
    fs::remove(installKeyFilePath(), ec);
    if (lines) writeFile(installKeyFilePath(), *lines);
}

}  // namespace qvtest
