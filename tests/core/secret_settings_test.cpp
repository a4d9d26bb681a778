// Passwords, tokens and keys of the settings go to the desktop's secret store through the
// ordinary registry calls, never into the settings file. Without a session bus (every test
// program's default) they live in memory for the run; the keyring test runs this program
// again inside a private session bus with its own unlocked keyring.

#include "core/registry.h"
#include "core/secret_settings.h"
#include "platform/process_info.h"
#include "platform/secret_store.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string readSecretSetting(const char* name) {
    std::string value = "(absent)";
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

bool writeSecretSetting(const char* name, const std::string& value) {
    bool ok = openRegKey() && writeRegString(name, value);
    closeRegKey();
    return ok;
}

std::string settingsFileText() { return qvtest::readFile(registryStore().path()); }

// Puts a hand-typed settings file in place of the store's contents.
void typeSettingsFile(const std::string& values) {
    qvtest::writeFile(registryStore().path(), "[Software\\Calverd Software\\Quoravel]\n" + values);
    registryStore().load(true);
}

// The program's path on PATH, or empty.
std::string onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

TEST(SecretSettingsTest, NamesThatHoldSecrets) {
    const struct {
        const char* name;
        bool secret;
    } cases[] = {
        {"RunSignUp password", true},     {"TFRRS-XC PASSWORD", true},    {"Instant print mail password", true},
        {"ActiveWorks token", true},      {"RTRT application token", true}, {"TFRRS shared secret", true},
        {"SMS API key", true},            {"Keypad access code", true},   {"log cipher KEY", true},
        {"RunSignUp login", false},       {"Log cipher IV", false},       {"Eventbrite client id", false},
        {"password", false},              {"Password hint text", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSecretValueName(c.name), c.secret) << c.name;
}

// The test programs have no session bus: a secret set now lives in memory until the run ends.
TEST(SecretSettingsTest, WithoutASecretStoreSecretsStayInMemoryAndOutOfTheFile) {
    typeSettingsFile("\"SMS login\"=\"timer\"\n\"Keypad access code\"=\"8675309\"\n\"Xact password\"=\"old-p4ss\"\n");
    EXPECT_EQ(readSecretSetting("Keypad access code"), "8675309") << "a plain value typed by hand is lost";

    for (const char* name : {"Xact password", "ActiveWorks token", "SMS API key"})
        ASSERT_TRUE(writeSecretSetting(name, std::string("mem-") + name)) << name;
    ASSERT_TRUE(writeSecretSetting("SMS login", "desk"));
    for (const char* name : {"Xact password", "ActiveWorks token", "SMS API key"})
        EXPECT_EQ(readSecretSetting(name), std::string("mem-") + name) << name;

    const std::string file = settingsFileText();
    EXPECT_EQ(file.find("mem-"), std::string::npos) << file;
    EXPECT_EQ(file.find("old-p4ss"), std::string::npos) << "the replaced plain copy stays:\n" << file;
    EXPECT_NE(file.find("\"SMS login\"=\"desk\""), std::string::npos) << file;
    EXPECT_NE(file.find("8675309"), std::string::npos) << "without a secret store the typed code must stay";

    ASSERT_TRUE(openRegKey());
    EXPECT_TRUE(deleteRegValue("Xact password"));
    EXPECT_FALSE(deleteRegValue("Xact password"));
    EXPECT_TRUE(deleteRegValue("Keypad access code")) << "the plain copy in the file";
    closeRegKey();
    EXPECT_EQ(readSecretSetting("Xact password"), "(absent)");
    EXPECT_EQ(settingsFileText().find("8675309"), std::string::npos);

    // A new store (a test's own) starts without the secrets of the last one.
    setRegistryStoreForTesting(nullptr);
    EXPECT_EQ(readSecretSetting("ActiveWorks token"), "(absent)");
}

// A child forked without exec cannot use GLib's threads of its parent: it must not wait on
// them but find the secret store unreachable and read the settings file.
TEST(SecretSettingsTest, AForkedChildFindsTheSecretStoreUnreachable) {
    typeSettingsFile("\"Keypad access code\"=\"8675309\"\n");
    (void)platform::lookupSecret(kProgramKey, "Keypad access code");  // GLib's threads start here
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool unreachable = platform::lookupSecret(kProgramKey, "Xact password").status ==
                           platform::SecretStatus::Unreachable;
        ::_exit(unreachable && readSecretSetting("Keypad access code") == "8675309" ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(qvtest::waitForChild(child, status, std::chrono::seconds(20))) << "the child hung";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Inside the private session: the keyring holds the secret, the file never does, and a plain
// value found in the file (typed by hand over an older one) is moved into the keyring.
void checkTheKeyringKeepsSecrets() {
    ASSERT_TRUE(writeSecretSetting("RunSignUp password", "ks-p4ss"));
    EXPECT_EQ(readSecretSetting("RunSignUp password"), "ks-p4ss");
    platform::SecretLookup kept = platform::lookupSecret(kProgramKey, "RUNSIGNUP password");
    EXPECT_EQ(kept.status, platform::SecretStatus::Done) << "not in the keyring";
    EXPECT_EQ(kept.value, "ks-p4ss");
    EXPECT_EQ(settingsFileText().find("ks-p4ss"), std::string::npos) << settingsFileText();

    ASSERT_TRUE(writeSecretSetting("SMS password", "older-p4ss"));
    typeSettingsFile("\"SMS login\"=\"timer\"\n\"SMS password\"=\"plain-p4ss\"\n");
    EXPECT_EQ(readSecretSetting("SMS password"), "plain-p4ss");
    const std::string file = settingsFileText();
    EXPECT_EQ(file.find("plain-p4ss"), std::string::npos) << "the plain copy stays:\n" << file;
    EXPECT_NE(file.find("\"SMS login\"=\"timer\""), std::string::npos) << file;
    EXPECT_EQ(platform::lookupSecret(kProgramKey, "SMS password").value, "plain-p4ss") << "lost in the move";
    EXPECT_EQ(readSecretSetting("SMS password"), "plain-p4ss");

    ASSERT_TRUE(openRegKey());
    EXPECT_TRUE(deleteRegValue("RunSignUp password"));
    closeRegKey();
    EXPECT_EQ(platform::lookupSecret(kProgramKey, "RunSignUp password").status, platform::SecretStatus::Missing);
    EXPECT_EQ(readSecretSetting("RunSignUp password"), "(absent)");
}

TEST(SecretSettingsTest, TheDesktopKeyringKeepsSecretsOutOfTheFile) {
    if (std::getenv("QV_TEST_PRIVATE_SESSION_BUS")) {
        checkTheKeyringKeepsSecrets();
        return;
    }
    const std::string timeout = onPath("timeout");
    if (onPath("dbus-run-session").empty() || onPath("gnome-keyring-daemon").empty() || timeout.empty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed (scripts/setup installs them)";

    // This test again, in a session bus of its own with a keyring unlocked by an empty password.
    qvtest::TempDir dir;
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    const std::string script =
        "echo '' | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3; exec \"$0\" "
        "--gtest_filter=SecretSettingsTest.TheDesktopKeyringKeepsSecretsOutOfTheFile";
    const fs::path output = dir / "output.txt";
    pid_t child = qvtest::spawnProgram({timeout, "-k", "5", "90", "dbus-run-session", "--", "sh", "-c", script,
                                        platform::executablePath()},
                                       {"QV_TEST_PRIVATE_SESSION_BUS=1", "XDG_DATA_HOME=" + (dir / "data").string(),
                                        "XDG_RUNTIME_DIR=" + (dir / "run").string(), "HOME=" + dir.path().string()},
                                       "", output.string());
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(qvtest::waitForChild(child, status, std::chrono::seconds(120))) << qvtest::readFile(output);
    const std::string run = qvtest::readFile(output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run;
    EXPECT_NE(run.find("[  PASSED  ] 1 test"), std::string::npos) << run;
}

}  // namespace
