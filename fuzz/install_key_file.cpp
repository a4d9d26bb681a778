// The install-time key file: the keys the program takes from it (the event log's key, the
// keypad's code, an online service's key).

#include "fuzz_support.h"

#include "core/install_keys.h"
#include "core/log_cipher.h"
#include "core/registry.h"
#include "listing/announcer_keypad.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The log's key is a secret setting: never the desktop's secret store of whoever runs this.
    static const bool noSecretStore = ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-no-bus", 1) == 0;
    (void)noSecretStore;
    qvfuzz::initOnce();
    const std::filesystem::path path = installKeyFilePath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << qvfuzz::textOf(data, size);
    }
    // An input that never reaches the file tests nothing.
    if (!std::filesystem::exists(path)) __builtin_trap();
    // Without the setting the key file's key is taken, or one is made.
    deleteRegValue(kLogCipherKeyValue);
    (void)readLogCipherKey();
    (void)keypadAccessCode();
    (void)installKey("RunSignUp API secret");
    return 0;
}
