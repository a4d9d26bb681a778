/*
 * Runs the log from end to end: a test stores settings, creates the single Log instance, writes
 * entries, destroys the instance so that the worker is done with the file, then splits the day's
 * file into records, decrypts them and compares the lines. The settings store, the current
 * directory and the Log instance are shared by the whole process, so the fixture and the tests put
 * back what they change. Tests about a busy or blocked worker place a named pipe where the day's
 * file belongs, before the log is created, and decide when it is read. The key tests need no log
 * and call the key functions directly.
 */
#include "core/digests.h"
#include "core/event_log.h"
#include "core/install_keys.h"
#include "core/log_cipher.h"
#include "core/registry.h"
#include "core/settings.h"
#include "platform/shell_open.h"
#include "support/install_key_file.h"
#include "support/log_records.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <optional>
#include <regex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using qvtest::decryptLines;
using qvtest::Record;
using qvtest::splitRecords;

namespace fs = std::filesystem;
using namespace std::string_literals;

// 64 hex digits make the 32 bytes of an AES-256 key; the 32 digits of the IV below make one
// 16-byte block.
constexpr const char* kTestKeyHex = "ad035839ebb022edeb2c8ff36054199ac7dfd2e12b25a82d64cbea5fe94a4896";
constexpr const char* kTestIvHex = "8db1db1fca75ee73b2e8be51275e4c53";

std::string hex(const unsigned char* data, size_t n) {
    // The view gets its length explicitly, because key bytes may be zero and would otherwise end
    // the text early.
    return toHexLower(std::string_view(reinterpret_cast<const char*>(data), n));
}

std::string today() { return Log::timeStamp("%F"); }
// The path is relative, so it lies in the temporary directory that the fixture makes current.
std::string logFile() { return std::string("Logs/") + today() + "_quoravel.log"; }
// The kernel's thread id. A line carries the id of the thread that called write, not that of the
// worker, so a test can compare with its own.
std::string threadId() { return std::to_string(::gettid()); }
// 69 + 9 + 69 characters and the newline make 148 bytes, the length that the banner record states
// in its header.
const std::string kBanner = std::string(69, '=') + "LOGS INIT" + std::string(69, '=') + "\n";

// The lines of the encrypted records, decrypted with the day's key of the settings.
// The text after the fourth separator of a line.
std::string textOf(const std::string& line) {
    // Each turn steps past one separator of three characters. Only four are passed, so a text that
    // holds " | " itself, such as "Socket error 104 | connection reset", comes back whole. The
    // line must have all four, since a failed find is not noticed.
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) pos = line.find(" | ", pos) + 3;
    return line.substr(pos);
}

// With the 21-character time stamp and the separator before it, the letter is at index 24.
char letterOf(const std::string& line) { return line.at(line.find(" | ") + 3); }

void setLogLevel(uint32_t level) {
    openRegKey();
    writeRegDword(kLogLevelValue, level);
    closeRegKey();
}

// Gives each test a temporary current directory, so that Logs and Debug.txt are not left over from
// another test.
class EventLogTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so cwd goes before the directory it was made from.
    qvtest::TempDir dir;
    qvtest::ScopedCurrentDir cwd{dir.path()};
    // Runs before the members are destroyed, so the log lets go of its file while the directory
    // still exists. The wait limit and the debug flag are process-wide and would carry over into
    // the next test.
    void TearDown() override {
        Log::DestroyInstance();
        Log::setExitWaitLimit(std::chrono::seconds(5));
        Settings.debug = 0;
    }
};

// The day's log file as a pipe, so a test can hold the worker on a full pipe while entries
// queue up behind it, and then read everything it wrote. The worker opens the pipe for
// reading too, so closing our end would never fail its blocked write: the pipe is read until
// the log has let go of it, whatever way the test ends.
class StalledLogFile {
public:
    // Must run before Log::CreateInstance, so that the worker finds the pipe under the day's name
    // and opens it instead of making a regular file.
    StalledLogFile() {
        fs::create_directory("Logs");
        path_ = logFile();
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // Without O_NONBLOCK this open would wait for a writer, and there is none yet. The flag
        // also makes read return at once on an empty pipe, so the reader thread can watch its
        // deadline.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd_ < 0) throw std::runtime_error("cannot open the pipe");
    }
    // The order matters: the reader must run before DestroyInstance can finish a blocked write,
    // and must be joined before its descriptor is closed. After finish() the reading steps find
    // nothing left to do.
    ~StalledLogFile() {
        // A test that ended early still lets the worker finish before the pipe closes.
        release();
        Log::DestroyInstance();
        stopReading();
        ::close(fd_);
    }

    // Queues more big entries than the pipe holds (the worker cannot get past them until the
    // pipe is read), and waits until the worker has filled most of it.
    void stallWorker() {
        const int capacity = ::fcntl(fd_, F_GETPIPE_SZ);
        if (capacity <= 0) throw std::runtime_error("no pipe size");
        // For a pipe of 65536 bytes this is 16 + 5 = 21 entries, or 84000 bytes of text, so some
        // always remain behind the blocked write.
        fillers_ = capacity / 4000 + 5;
        // The tests know these entries by a text that starts with "fff", and leave them out or
        // count them apart.
        const std::string filler(4000, 'f');
        for (int i = 0; i < fillers_; ++i) Log::getInstance()->write(LOG_INFO, "Filler::fill", i, filler);
        // A pipe holds 16 pages, partly filled ones among them: half of it proves the worker is writing.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pending() < capacity / 2) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the log worker wrote " + std::to_string(pending()) + " bytes in 20 s");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Reads the pipe on a thread of its own, every `pause` one read of at most `chunk` bytes.
    void release(std::chrono::milliseconds pause = std::chrono::milliseconds(1), size_t chunk = 65536) {
        // Only the first call sets the pace: finish() and the destructor call this again and must
        // not start a second reader or speed up a slow one.
        if (started_) return;
        started_ = true;
        reader_ = std::thread([this, pause, chunk] {
            std::vector<char> buf(chunk);
            std::optional<std::chrono::steady_clock::time_point> deadline;
            for (;;) {
                // A result of 0 means that no writer has the pipe open, which is also so before
                // the log opens it; it ends the loop only once done_ is set. On an empty pipe with
                // a writer the result is -1, and the loop tries again.
                ssize_t n = ::read(fd_, buf.data(), buf.size());
                if (n > 0) bytes_.append(buf.data(), static_cast<size_t>(n));
                // End of file: nobody holds the pipe open for writing any more.
                if (n == 0 && done_.load()) break;
                // The 20 s start when the loop first sees done_, so the time a test spends before
                // that does not count.
                if (done_.load() && !deadline) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                if (deadline && std::chrono::steady_clock::now() > *deadline) {
                    heldOpen_ = true;
                    break;
                }
                // After a successful read the default pace of 1 ms does not sleep, so the pipe is
                // drained at full speed. A longer pause applies after each read and so limits the
                // rate.
                if (n <= 0 || pause.count() > 1) std::this_thread::sleep_for(pause);
            }
        });
    }

    // Everything written, once the log has been destroyed.
    const std::string& finish() {
        // Call it after DestroyInstance: a running log keeps the pipe open, and the reader would
        // give up after 20 s and report a failure. The bytes are handed out only after the join,
        // so they need no lock.
        release();
        stopReading();
        return bytes_;
    }

    int fillers() const { return fillers_; }
    int pending() const {
        // FIONREAD gives the number of unread bytes without taking them out. If the call fails, n
        // stays 0 and stallWorker runs into its deadline.
        int n = 0;
        ::ioctl(fd_, FIONREAD, &n);
        return n;
    }

private:
    // Reads on until the log has closed the pipe (20 s at most).
    void stopReading() {
        // Must be set before the join, because the reader leaves its loop only after seeing it.
        done_.store(true);
        if (reader_.joinable()) reader_.join();
        if (heldOpen_) ADD_FAILURE() << "the log still held its file open 20 s after it was destroyed";
        // Cleared so that the destructor, which comes here again after finish(), does not report
        // the same failure twice.
        heldOpen_ = false;
    }

    std::string path_;
    int fd_ = -1;
    int fillers_ = 0;
    std::thread reader_;
    bool started_ = false;
    // Atomic because the reader polls it while the test thread sets it. bytes_ and heldOpen_ are
    // written by the reader and looked at only after the join.
    std::atomic<bool> done_{false};
    bool heldOpen_ = false;
    std::string bytes_;
};

TEST(EventLogLevel, SettingIsKeptWithinThreeToSixAndWrittenBack) {
    struct Case {
        std::optional<uint32_t> stored;
        int expected;
    };
    // 0xFFFFFFFF is -1 as a signed int and is expected to be raised to 3, whereas 7 and 9 are
    // lowered to 6.
    const Case cases[] = {{std::nullopt, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 6}, {9, 6},
                          {0xFFFFFFFFu, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "missing");
        if (c.stored) setLogLevel(*c.stored);
        else deleteRegValue(kLogLevelValue);
        EXPECT_EQ(Log::readLogLevel(), c.expected);
        // Starts outside the range of 3 to 6, so a read that leaves it alone cannot pass. The
        // value must be in the store even when none was there before.
        int back = -5;
        ASSERT_TRUE(readRegDword(kLogLevelValue, back));
        EXPECT_EQ(back, c.expected);
    }
}

// The key file holding this log key, or none.
void setKeyFileLogKey(qvtest::KeptInstallKeyFile& file, const std::optional<std::string>& logKey) {
    // Without a key the file is absent altogether, not empty. With one, a comment line stands
    // before the key, so the reader has to pass over it.
    file.set(logKey ? std::optional<std::string>("# keys\nLog cipher key = " + *logKey + "\n") : std::nullopt);
}

std::string settingText(const char* name) {
    std::string text;
    readRegString(name, text);
    return text;
}

TEST(LogCipherKey, TheSettingWinsThenTheKeyFileElseAKeyIsMadeAndKept) {
    constexpr const char* kFileKeyHex = "5f1c0e9a2b7d4c3e8f6a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60";
    std::string upperKey = kTestKeyHex;
    for (auto& ch : upperKey) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char* name;
        std::optional<std::string> setting, keyFile;
        std::optional<std::string> expected;  // nothing: a key made now
    };
    // The bad values fail in different ways: substr(1) leaves 63 digits, "zz" completes 64
    // characters that are not all hex, and the extra "0" makes 65. Each must be passed over for
    // the next source, and a bad key file with no setting ends in a new key.
    const Case cases[] = {
        {"setting and key file", kTestKeyHex, kFileKeyHex, kTestKeyHex},
        {"upper-case digits", upperKey, std::nullopt, kTestKeyHex},
        {"key file only", std::nullopt, kFileKeyHex, kFileKeyHex},
        {"setting one digit short", std::string(kTestKeyHex).substr(1), kFileKeyHex, kFileKeyHex},
        {"setting not hex", std::string(62, '0') + "zz", kFileKeyHex, kFileKeyHex},
        {"key file malformed", std::nullopt, std::string(kFileKeyHex) + "0", std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    qvtest::KeptInstallKeyFile keyFile;
    std::string madeBefore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A key made in one case becomes the setting and would win in the next, so each case
        // starts without one.
        deleteRegValue(kLogCipherKeyValue);
        if (c.setting) writeRegString(kLogCipherKeyValue, *c.setting);
        setKeyFileLogKey(keyFile, c.keyFile);
        // Starts as true, so the cases that find a key pass only if the call sets it to false.
        bool made = true;
        std::optional<LogCipherKey> k = readLogCipherKey(&made);
        ASSERT_TRUE(k);
        const std::string key = hex(k->key.data(), 32);
        EXPECT_EQ(made, !c.expected);
        if (c.expected) {
            EXPECT_EQ(key, *c.expected);
            continue;
        }
        // A made key is the setting from now on: the same at every read, and new for each installation.
        EXPECT_EQ(settingText(kLogCipherKeyValue), key);
        EXPECT_NE(key, std::string(64, '0'));
        // madeBefore is empty for the first made key; the comparison counts from the second one,
        // which must be a different key.
        EXPECT_NE(key, madeBefore);
        madeBefore = key;
        // The second read must find the stored key and report it as not new.
        std::optional<LogCipherKey> again = readLogCipherKey(&made);
        ASSERT_TRUE(again);
        EXPECT_FALSE(made);
        EXPECT_EQ(hex(again->key.data(), 32), key);
    }
    // Keeps the last made key from being the setting for the tests that follow.
    deleteRegValue(kLogCipherKeyValue);
}

TEST(LogCipherKey, AMissingOrMalformedIvUsesTheBuiltInOne) {
    deleteRegValue(kLogCipherIvValue);
    std::optional<LogCipherKey> unset = readLogCipherKey();
    ASSERT_TRUE(unset);
    // The built-in IV is taken from a read without a setting, so its value need not be repeated
    // here and can change without breaking the test.
    const std::string builtIn = hex(unset->iv.data(), 16);
    // The second case has 34 digits and starts with a valid IV; it must be refused as a whole, not
    // cut to 32.
    const std::pair<std::string, std::string> cases[] = {
        {kTestIvHex, kTestIvHex},
        {std::string(kTestIvHex) + "00", builtIn},
        {"", builtIn},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        writeRegString(kLogCipherIvValue, stored);
        std::optional<LogCipherKey> k = readLogCipherKey();
        ASSERT_TRUE(k);
        EXPECT_EQ(hex(k->iv.data(), 16), expected);
    }
}

TEST(LogCipherKey, DayKeyAddsMonthAndDayDigitsToFourKeyBytes) {
    LogCipherKey base{};
    // Neighbouring bytes differ, so a digit added to the wrong byte shows up in the comparison.
    for (size_t i = 0; i < 32; ++i) base.key[i] = static_cast<unsigned char>(0x10 + i);
    for (size_t i = 0; i < 16; ++i) base.iv[i] = static_cast<unsigned char>(0xA0 + i);
    // High enough to overflow: with day digit 7 the byte becomes 0xFE + 7 = 0x105, kept as 0x05.
    // The addition must wrap within the byte and not carry into another.
    base.key[27] = 0xFE;
    struct Case {
        const char* date;
        int added[4];  // to key bytes 3, 11, 19, 27
    };
    // For 2024-02-07 the month digits 0 and 2 go to bytes 3 and 11, the day digits 0 and 7 to
    // bytes 19 and 27. Byte 11 thus goes from 0x1B to 0x1D.
    const Case cases[] = {{"2024-02-07", {0, 2, 0, 7}}, {"1999-12-31", {1, 2, 3, 1}}, {"2031-10-29", {1, 0, 2, 9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        LogCipherKey day = dayKey(base, c.date);
        LogCipherKey expected = base;
        const size_t bytes[4] = {3, 11, 19, 27};
        for (int i = 0; i < 4; ++i)
            expected.key[bytes[i]] = static_cast<unsigned char>(base.key[bytes[i]] + c.added[i]);
        EXPECT_EQ(day.key, expected.key);
        EXPECT_EQ(day.iv, base.iv);
    }
    // The year does not enter.
    EXPECT_EQ(dayKey(base, "2024-02-07").key, dayKey(base, "1987-02-07").key);
}

TEST_F(EventLogTest, SecondLogIsRefused) {
    ASSERT_EQ(Log::CreateInstance(), 0);
    Log* first = Log::getInstance();
    ASSERT_NE(first, nullptr);
    // The refused call must also leave the running instance in place, which the next check shows
    // by its address.
    EXPECT_EQ(Log::CreateInstance(), -100003);
    EXPECT_EQ(Log::getInstance(), first);
    Log::DestroyInstance();
    EXPECT_EQ(Log::getInstance(), nullptr);
    Log::DestroyInstance();  // nothing to destroy
}

// Has the openssl program decrypt the records, so a mistake shared by the log's encryption and the
// project's own decryption cannot hide.
TEST_F(EventLogTest, RecordsDecryptWithOpensslUsingTheConfiguredKeyOfTheDay) {
    writeRegString(kLogCipherKeyValue, kTestKeyHex);
    writeRegString(kLogCipherIvValue, kTestIvHex);
    struct Entry {
        int level;
        const char* method;
        int line;
        std::string text;
    };
    // The texts hold a separator, backslashes and quotes, a byte that is not valid UTF-8, and 300
    // characters that span many cipher blocks. All must come back byte for byte.
    const Entry entries[] = {
        {LOG_INFO, "OwlMain", 515, "Starting the application. Version 8.3.7.5"},
        {LOG_ERROR, "TCPServer::Run", 88, "Socket error 104 | connection reset"},
        {LOG_WARNING, "EventResults::load", 1201, "Cannot open \"C:\\Races\\5K.FN2\"\x96 corrupt"},
        {LOG_INFO, "App::exitServices", 7, std::string(300, 'x')},
    };
    ASSERT_EQ(Log::CreateInstance(), 0);
    for (const auto& e : entries) Log::getInstance()->write(e.level, e.method, e.line, e.text);
    Log::DestroyInstance();

    std::string date;
    int files = 0;
    for (const auto& f : fs::directory_iterator("Logs")) {
        ++files;
        std::smatch m;
        std::string name = f.path().filename().string();
        ASSERT_TRUE(std::regex_match(name, m, std::regex(R"((\d{4}-\d\d-\d\d)_quoravel\.log)"))) << name;
        // The day key below follows the date in the file's name, so it fits the file even if
        // midnight passes during the test.
        date = m[1];
    }
    ASSERT_EQ(files, 1);

    auto records = splitRecords(qvtest::readFile(fs::path("Logs") / (date + "_quoravel.log")));
    ASSERT_EQ(records.size(), 1 + std::size(entries));
    EXPECT_EQ(records[0].kind, Record::Plain);
    EXPECT_EQ(records[0].payload, kBanner);

    // The bytes are worked out here from the hex constants and not through readLogCipherKey, so an
    // error in reading the settings would show as a failed decryption.
    LogCipherKey base{};
    for (size_t i = 0; i < 32; ++i)
        base.key[i] = static_cast<unsigned char>(std::stoi(std::string(kTestKeyHex + 2 * i, 2), nullptr, 16));
    for (size_t i = 0; i < 16; ++i)
        base.iv[i] = static_cast<unsigned char>(std::stoi(std::string(kTestIvHex + 2 * i, 2), nullptr, 16));
    LogCipherKey day = dayKey(base, date);
    const std::string keyHex = hex(day.key.data(), 32), ivHex = hex(day.iv.data(), 16);

    const std::regex stamp(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])");
    for (size_t i = 0; i < std::size(entries); ++i) {
        SCOPED_TRACE(entries[i].method);
        const Record& r = records[i + 1];
        ASSERT_EQ(r.kind, Record::Encrypted);
        EXPECT_EQ(r.payload.size() % 16, 0u);
        auto in = dir / ("record" + std::to_string(i)), out = dir / ("line" + std::to_string(i));
        qvtest::writeFile(in, r.payload);
        // -K and -iv take the raw key and IV, so there is no passphrase and no salt header.
        // openssl removes the padding of the last block, and exits with an error if that padding
        // is malformed.
        ASSERT_EQ(platform::runAndWait({"openssl", "enc", "-d", "-aes-256-cbc", "-K", keyHex, "-iv", ivHex, "-in",
                                        in.string(), "-out", out.string()}),
                  0);
        std::string line = qvtest::readFile(out);
        // Guards the substr(21) below, which throws on a shorter line. 21 is the 19 characters of
        // date and time with the two brackets.
        ASSERT_GE(line.size(), 21u);
        EXPECT_TRUE(std::regex_match(line.substr(0, 21), stamp)) << line;
        EXPECT_EQ(line.substr(21), std::string(" | ") + Log::levelLetter(entries[i].level) + " | " + threadId() +
                                       " | " + entries[i].method + "(" + std::to_string(entries[i].line) + ") | " +
                                       entries[i].text);
    }
}

TEST_F(EventLogTest, WithoutAnyKeyTheLogMakesOneSaysSoAndReadsBackWithIt) {
    qvtest::KeptInstallKeyFile keyFile;
    // Both sources of a key have to be absent, the key file here and the setting in the next line,
    // or no key would be made.
    keyFile.set(std::nullopt);
    deleteRegValue(kLogCipherKeyValue);
    ASSERT_EQ(Log::CreateInstance(), 0);
    Log::getInstance()->write(LOG_INFO, "Race::open", 12, "Opened 5K.frm");
    Log::DestroyInstance();

    const std::string key = settingText(kLogCipherKeyValue);
    ASSERT_EQ(key.size(), 64u) << "the made key is the setting";
    const std::string bytes = qvtest::readFile(logFile());
    EXPECT_EQ(bytes.find(key), std::string::npos) << "the key is never written to the log";
    // The tools that read the log take the same key.
    std::vector<std::string> lines = decryptLines(splitRecords(bytes));
    // The banner is a plain record and gives no line here, which leaves the warning and the entry,
    // in that order.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(letterOf(lines[0]), 'W');
    EXPECT_NE(lines[0].find("Log::InitInstance"), std::string::npos);
    // No session bus in the tests: the key stays in memory.
    EXPECT_EQ(textOf(lines[0]),
              "no \"Log cipher key\" was set and no secret store is reachable: the log's new key is kept in memory "
              "until the run ends, so this run's log cannot be read afterwards");
    EXPECT_EQ(textOf(lines[1]), "Opened 5K.frm");
    EXPECT_EQ(lines[0].find(key), std::string::npos);

    // The next start of the log in this run keeps that key and says nothing more.
    ASSERT_EQ(Log::CreateInstance(), 0);
    Log::getInstance()->write(LOG_INFO, "Race::close", 40, "Closed");
    Log::DestroyInstance();
    EXPECT_EQ(settingText(kLogCipherKeyValue), key);
    lines = decryptLines(splitRecords(qvtest::readFile(logFile())));
    // The file is appended to, so this is the two earlier lines and the new one. A second warning
    // would make four, and the older lines stay readable only because the key is the same.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(textOf(lines[2]), "Closed");
}

TEST_F(EventLogTest, EntriesAboveTheConfiguredLevelAreDropped) {
    struct Case {
        uint32_t configured;
        std::string letters;
    };
    const Case cases[] = {{3, "EFIW"}, {6, "DEFIPTW"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        // The log appends to the day's file, so the first case's lines would be counted in the
        // second.
        fs::remove_all("Logs");
        setLogLevel(c.configured);
        ASSERT_EQ(Log::CreateInstance(), 0);
        for (int level = 0; level <= 6; ++level) Log::getInstance()->write(level, "Levels::write", level, "entry");
        logMethodStart("Levels::trace", 1);
        Log::DestroyInstance();
        std::string letters;
        for (const auto& line : decryptLines(splitRecords(qvtest::readFile(logFile())))) letters += letterOf(line);
        if (c.configured >= LOG_TRACE) {
            // One T comes from the loop and one from logMethodStart. They are counted before
            // duplicates are removed.
            EXPECT_EQ(std::count(letters.begin(), letters.end(), 'T'), 2) << "the method-start trace";
        }
        std::sort(letters.begin(), letters.end());
        // unique removes only neighbouring duplicates, so it needs the sort before it.
        letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
        EXPECT_EQ(letters, c.letters);
    }
}

TEST_F(EventLogTest, EachStartAppendsABannerRecordToTheDaysFile) {
    // An 8-byte header comes before the text. Its last four bytes are the text's length with the
    // lowest byte first: 0x94 = 148, which makes 156 bytes in all. The s suffix keeps the zero
    // bytes, where a plain literal would end.
    std::string banner = "\xCB\xFF\xFF\xFF\x94\x00\x00\x00"s + kBanner;
    ASSERT_EQ(banner.size(), 156u);
    ASSERT_EQ(Log::CreateInstance(), 0);
    Log::DestroyInstance();
    EXPECT_EQ(qvtest::readFile(logFile()), banner);
    ASSERT_EQ(Log::CreateInstance(), 0);
    EXPECT_EQ(Log::getInstance()->getLogFilePath(), logFile());
    Log::DestroyInstance();
    // The second start must leave the first banner in place: two records of 156 bytes, 312 in all.
    EXPECT_EQ(qvtest::readFile(logFile()), banner + banner);
}

TEST_F(EventLogTest, RecordLengthIsTheLinePaddedToWholeBlocks) {
    // "[YYYY-MM-DD hh:mm:ss] | I | <tid> | OwlMain(515) | " comes before the text.
    const size_t prefix = 21 + 3 + 1 + 3 + threadId().size() + 3 + std::strlen("OwlMain(515)") + 3;
    struct Case {
        size_t lineLength, recordLength;
    };
    // The padding is at least one byte and fills the last 16-byte block: 95 + 1 = 96, but 96 is
    // already whole and gets a further block, 96 + 16 = 112.
    const Case cases[] = {{91, 96}, {95, 96}, {96, 112}, {111, 112}, {112, 128}};
    ASSERT_EQ(Log::CreateInstance(), 0);
    for (const auto& c : cases)
        Log::getInstance()->write(LOG_INFO, "OwlMain", 515, std::string(c.lineLength - prefix, 'v'));
    Log::DestroyInstance();
    auto records = splitRecords(qvtest::readFile(logFile()));
    ASSERT_EQ(records.size(), 1 + std::size(cases));
    auto lines = decryptLines(records);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].lineLength);
        EXPECT_EQ(records[i + 1].payload.size(), cases[i].recordLength);
        EXPECT_EQ(lines[i].size(), cases[i].lineLength);
    }
}

// A flood of lines stops at the day's size limit: one line says so, the rest are dropped and
// counted at the end of the run; a second start on the same day finds the limit reached.
TEST_F(EventLogTest, TheDaysLinesStopAtTheSizeLimitAndTheLogSaysHowManyWereDropped) {
    setLogLevel(5);  // no stop for a long queue
    openRegKey();
    writeRegDword(kLogSizeLimitValue, 1);
    closeRegKey();
    constexpr int kLines = 12000;  // about 2 MB of records
    ASSERT_EQ(Log::CreateInstance(), 0);
    for (int i = 0; i < kLines; ++i)
        Log::getInstance()->write(LOG_WARNING, "Flood::write", i, "line " + std::to_string(i) + std::string(100, '.'));
    Log::DestroyInstance();
    ASSERT_EQ(Log::CreateInstance(), 0);
    Log::getInstance()->write(LOG_ERROR, "Later::write", 1, "after the restart");
    Log::DestroyInstance();
    // Later tests must not run with the 1 MB limit.
    openRegKey();
    deleteRegValue(kLogSizeLimitValue);
    closeRegKey();

    const std::string bytes = qvtest::readFile(logFile());
    EXPECT_LT(bytes.size(), 1024u * 1024 + 1024) << "the limit and a few lines about it";
    int written = 0, reached = 0;
    std::vector<std::string> dropped;
    for (const std::string& line : decryptLines(splitRecords(bytes))) {
        const std::string text = textOf(line);
        if (text.rfind("line " + std::to_string(written) + ".", 0) == 0) ++written;
        if (text.find("has reached its limit of 1 MB for " + today()) != std::string::npos) ++reached;
        if (text.find(" dropped: the log had reached its limit of 1 MB") != std::string::npos)
            dropped.push_back(text);
    }
    EXPECT_GT(written, 1000) << "lines up to the limit, in order";
    EXPECT_EQ(reached, 2) << "once in each run";
    ASSERT_EQ(dropped.size(), 2u);
    // Written and dropped lines must add up to all 12000, so none may vanish without being
    // counted.
    EXPECT_EQ(dropped[0], std::to_string(kLines - written) + " lines of " + today() +
                              " were dropped: the log had reached its limit of 1 MB");
    EXPECT_EQ(dropped[1], "1 line of " + today() + " was dropped: the log had reached its limit of 1 MB")
        << "the line after the restart";
}

TEST_F(EventLogTest, EntriesOfManyThreadsAreAllWrittenInTheirOrder) {
    constexpr int kThreads = 6, kEntries = 500;
    setLogLevel(LOG_TRACE);  // so the queue may grow beyond 2048 entries
    ASSERT_EQ(Log::CreateInstance(), 0);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                logWrite(LOG_INFO, "Device::read", t, std::to_string(t) + ":" + std::to_string(i));
        });
    }
    // The writers must be done before the log is destroyed, or their last entries could come too
    // late.
    for (auto& w : writers) w.join();
    Log::DestroyInstance();

    // The next number expected from each thread. Entries of different threads may mix in any way,
    // but "3:41" must come right after "3:40" among those of thread 3.
    int next[kThreads] = {};
    for (const auto& line : decryptLines(splitRecords(qvtest::readFile(logFile())))) {
        std::string text = textOf(line);
        int t = std::stoi(text.substr(0, text.find(':')));
        EXPECT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[t]++) << line;
    }
    // The checks in the loop would pass if a thread's last entries were lost, so the totals are
    // compared too.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEntries);
}

TEST_F(EventLogTest, FatalEntryOvertakesQueuedEntries) {
    StalledLogFile pipe;
    ASSERT_EQ(Log::CreateInstance(), 0);
    // With the worker held on the fillers, the 100 entries below are certain to be still queued
    // when the fatal one arrives.
    pipe.stallWorker();
    for (int i = 0; i < 100; ++i) Log::getInstance()->write(LOG_INFO, "Queue::wait", i, "waiting " + std::to_string(i));
    Log::getInstance()->write(LOG_FATAL, "Listing::run", 1, "fatal entry");
    pipe.release();
    Log::DestroyInstance();

    auto records = splitRecords(pipe.finish());
    std::vector<std::string> texts;
    for (const auto& line : decryptLines(records)) {
        // The fillers are left out because some of them were written before the fatal entry
        // existed, so its place among them proves nothing.
        if (textOf(line).rfind("fff", 0) != 0) texts.push_back(textOf(line));
    }
    ASSERT_EQ(texts.size(), 101u);
    EXPECT_EQ(texts[0], "fatal entry");
    for (int i = 0; i < 100; ++i) EXPECT_EQ(texts[i + 1], "waiting " + std::to_string(i));
}

TEST_F(EventLogTest, ManyQueuedEntriesStopTheLogOnlyBelowLevelFour) {
    struct Case {
        uint32_t configured;
        bool stops;
    };
    for (const Case c : {Case{5, false}, Case{3, true}}) {
        SCOPED_TRACE(c.configured);
        // mkfifo fails on a name that exists, so the pipe of the first case has to go before the
        // second makes its own.
        fs::remove_all("Logs");
        setLogLevel(c.configured);
        StalledLogFile pipe;
        ASSERT_EQ(Log::CreateInstance(), 0);
        pipe.stallWorker();
        for (int i = 0; i < 3000; ++i)
            Log::getInstance()->write(LOG_INFO, "Timer::read", i, "read " + std::to_string(i));
        pipe.release();
        if (c.stops) {
            // The worker stops on its own; later entries are dropped.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // A level of -1 is how the log shows that it has stopped.
            while (Log::getInstance()->level() != -1 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(Log::getInstance()->level(), -1);
            Log::getInstance()->write(LOG_FATAL, "After::stop", 1, "dropped");
        }
        Log::DestroyInstance();

        auto records = splitRecords(pipe.finish());
        size_t encrypted = 0, stops = 0;
        for (const auto& r : records) {
            encrypted += r.kind == Record::Encrypted;
            stops += r.kind == Record::Stop;
        }
        if (c.stops) {
            EXPECT_EQ(stops, 1u);
            // The stop record must be last, which also shows that the fatal entry written after
            // the stop was dropped.
            EXPECT_EQ(records.back().kind, Record::Stop);
            EXPECT_TRUE(std::regex_match(records.back().payload,
                                         std::regex(R"(=== \d{4}-\d\d-\d\d \d\d:\d\d:\d\d -100002 ===)")))
                << records.back().payload;
            EXPECT_LT(encrypted, 3000u);
        } else {
            EXPECT_EQ(stops, 0u);
            // A log that does not stop loses nothing, so the fillers are counted along with the
            // 3000 entries.
            EXPECT_EQ(encrypted, 3000u + pipe.fillers());
        }
    }
}

TEST_F(EventLogTest, DestroyGivesUpOnAWriteThatDoesNotEnd) {
    Settings.debug = 1;
    // Far shorter than the 10 s allowed below, so giving up is easily told apart from waiting on.
    Log::setExitWaitLimit(std::chrono::milliseconds(300));
    StalledLogFile pipe;
    ASSERT_EQ(Log::CreateInstance(), 0);
    pipe.stallWorker();
    for (int i = 0; i < 10; ++i) Log::getInstance()->write(LOG_INFO, "Exit::wait", i, "queued " + std::to_string(i));

    // Runs on its own thread because nobody reads the pipe yet: if DestroyInstance never gave up,
    // the test could not go on to release it.
    auto destroyed = std::async(std::launch::async, [] { Log::DestroyInstance(); });
    const bool ended = destroyed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Not an ASSERT: leaving here would wait in the destructor of the std::async future, which
    // runs before that of the pipe, so nothing would read the pipe and end the blocked write.
    EXPECT_TRUE(ended) << "DestroyInstance still waited for a blocked write after 10 s";
    // Once the pipe is read, the blocked write ends and whatever waits on it with it.
    pipe.release();
    ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "DestroyInstance did not end even with the pipe read";
    EXPECT_EQ(Log::getInstance(), nullptr);
    EXPECT_NE(qvtest::readFile("Debug.txt")
                  .find("Log::DestroyInstance: a write to " + logFile() + " did not finish within 300 ms;"),
              std::string::npos)
        << qvtest::readFile("Debug.txt");

    // The worker let go of the file (finish checks that) and wrote nothing queued behind the stuck record.
    size_t fillers = 0;
    for (const auto& line : decryptLines(splitRecords(pipe.finish()))) {
        EXPECT_EQ(textOf(line).find("queued"), std::string::npos) << line;
        fillers += textOf(line).rfind("fff", 0) == 0;
    }
    // Some fillers must be missing too: after giving up, the worker may finish the stuck record
    // but not go on to the rest.
    EXPECT_LT(fillers, static_cast<size_t>(pipe.fillers()));
}

TEST_F(EventLogTest, DestroyWritesOutASlowFileWhileItTakesEachWrite) {
    // Each write waits on the slow reader far less than the limit, the whole queue far longer.
    Log::setExitWaitLimit(std::chrono::milliseconds(1000));
    StalledLogFile pipe;
    ASSERT_EQ(Log::CreateInstance(), 0);
    pipe.stallWorker();
    const std::string padding(600, '.');
    for (int i = 0; i < 100; ++i)
        Log::getInstance()->write(LOG_INFO, "Exit::wait", i, "queued " + std::to_string(i) + padding);
    // At 1024 bytes every 20 ms, at most about 50 KB leave the pipe in a second. With a 64 KB pipe
    // some 150 KB are to be written, so even with the last 64 KB left in it DestroyInstance needs
    // over 1.5 s. A filler of about 4 KB takes some four reads, 80 ms, far below the limit.
    pipe.release(std::chrono::milliseconds(20), 1024);
    const auto start = std::chrono::steady_clock::now();
    Log::DestroyInstance();
    // Shows that the limit was really exceeded in total; with a faster file the test would pass
    // without proving anything.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << "the file was not slow";

    std::vector<std::string> queued;
    size_t fillers = 0;
    for (const auto& line : decryptLines(splitRecords(pipe.finish()))) {
        if (textOf(line).rfind("fff", 0) == 0) ++fillers;
        else queued.push_back(textOf(line));
    }
    // No filler and no queued entry may be lost, since the limit applies to a single write and not
    // to the whole queue.
    EXPECT_EQ(fillers, static_cast<size_t>(pipe.fillers()));
    ASSERT_EQ(queued.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(queued[i], "queued " + std::to_string(i) + padding);
}

TEST_F(EventLogTest, NoLogsFolderMeansNothingIsWritten) {
    // A file in the way of the folder, so "Logs" cannot be made whatever the permissions.
    qvtest::writeFile("Logs", "not a folder");
    // Creation still succeeds without a folder: the instance exists, has level -1 and drops what
    // it is given, so callers need no special case.
    ASSERT_EQ(Log::CreateInstance(), 0);
    ASSERT_NE(Log::getInstance(), nullptr);
    EXPECT_EQ(Log::getInstance()->level(), -1);
    Log::getInstance()->write(LOG_FATAL, "OwlMain", 1, "dropped");
    logWrite(LOG_ERROR, "OwlMain", 2, "dropped");
    Log::DestroyInstance();
    EXPECT_EQ(qvtest::readFile("Logs"), "not a folder");
    // The blocking file is the only entry in the directory, so the log has not put its output
    // anywhere else there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
