/*
 * Runs one log for the whole process: callers on any thread queue entries, and a single worker
 * thread formats, scrubs, encrypts and appends them to a file. CreateInstance must come first,
 * since logWrite does nothing without an instance; DestroyInstance drains the queue, ends the
 * worker and settles who frees the log. queueMutex_ guards the queue and the flags through which
 * callers, worker and shutdown signal each other. A failing cipher leads to unencrypted lines,
 * while a file that cannot be opened or written ends logging.
 */
#include "core/event_log.h"

#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/registry.h"
#include "core/secret_scrub.h"
#include "core/secret_settings.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <new>
#include <unistd.h>

namespace {

// Held while the instance pointer is set or cleared and while the worker drops its cipher. Where a
// log's queueMutex_ is needed as well, this one is taken first; the opposite order could deadlock.
std::mutex instanceMutex;
// Serialises DestroyInstance calls; the drain runs without the instance mutex.
std::mutex destroyMutex;
std::atomic<Log*> instance{nullptr};
// Limits the time without a finished record, not the whole shutdown.
std::atomic<long long> exitWaitLimitMs{5000};

constexpr const char* kSelfTestSentence = "This is just a simple string. Snow is white. Sun is yellow.";
constexpr const char* kMethodStartText = "__ START OF THE METHOD __";
constexpr size_t kMaxQueuedAtLowLevels = 2048;
constexpr int kMaxRecordsPerOpening = 20;
constexpr int kMaxEncryptionFailures = 50;
constexpr int kMaxOpenRetries = 6;
constexpr auto kOpenRetryDelay = std::chrono::seconds(5);
constexpr uint32_t kDefaultSizeLimitMegabytes = 100;

// Puts the lowest byte first whatever the machine's own order is: 0x0102 is stored as 02 01 00 00.
void appendU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

std::string plainRecord(const std::string& text) {
    std::string record;
    record.reserve(8 + text.size());
    appendU32(record, kLogPlainMarker);
    appendU32(record, static_cast<uint32_t>(text.size()));
    record += text;
    return record;
}

// The length stands where a plain record has its marker, so the two kinds stay distinguishable
// only while no ciphertext length equals kLogPlainMarker.
std::string encryptedRecord(const std::string& ciphertext) {
    std::string record;
    record.reserve(4 + ciphertext.size());
    appendU32(record, static_cast<uint32_t>(ciphertext.size()));
    record += ciphertext;
    return record;
}

std::string bannerRecord() {
    std::string rule(69, '=');
    return plainRecord(rule + "LOGS INIT" + rule + "\n");
}

bool writeAll(FILE* file, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

std::string currentThreadId() { return std::to_string(static_cast<long>(::gettid())); }

}  // namespace

int Log::CreateInstance() {
    std::lock_guard lock(instanceMutex);
    if (instance.load()) return -100003;
    Log* log = new (std::nothrow) Log;
    if (!log) return -100004;
    // Finished before the pointer is published, so no other thread sees a half-built log. A log
    // that could not open its file is still published and 0 returned; its level of -1 then refuses
    // every entry.
    log->InitInstance();
    instance.store(log);
    return 0;
}

// Other threads must have stopped using a pointer from getInstance by the time this deletes the
// log.
void Log::DestroyInstance() {
    std::lock_guard serial(destroyMutex);
    Log* log = instance.load();
    if (!log) return;
    // The worker may take the instance mutex to stop itself or drop its cipher, so the
    // drain must not hold it.
    const std::string path = log->filePath_;
    size_t dropped = 0;
    bool joined = log->drainAndJoin(dropped);
    {
        std::lock_guard lock(instanceMutex);
        instance.store(nullptr);
    }
    if (!joined) {
        // The worker frees the log when its write ends, if it ever does.
        std::lock_guard lock(log->queueMutex_);
        // Both flags change under the queue mutex, so exactly one side frees the log: either the
        // worker has already reported its end and this call deletes it, or the worker later finds
        // ownedByWorker_ set.
        joined = log->workerDone_;
        log->ownedByWorker_ = !joined;
    }
    if (joined) {
        delete log;
        return;
    }
    // Uses the copied path because the worker may have freed the log by now.
    DebugLog("Log::DestroyInstance: a write to %s did not finish within %lld ms; %zu queued entries dropped",
             path.c_str(), exitWaitLimitMs.load(), dropped);
}

void Log::setExitWaitLimit(std::chrono::milliseconds limit) { exitWaitLimitMs.store(limit.count()); }

Log* Log::getInstance() { return instance.load(); }

Log::~Log() {
    // DestroyInstance has joined the worker; this only guards against a path that did not.
    if (worker_.joinable()) {
        {
            std::lock_guard lock(queueMutex_);
            running_ = false;
        }
        wakeWorker_.notify_all();
        worker_.join();
    }
}

// Brings the stored level into 3 to 6 and writes it back, so the setting shows the level in force:
// 1 becomes 3 and 9 becomes 6.
int Log::readLogLevel() {
    openRegKey();
    int level = 3;
    readRegDword(kLogLevelValue, level);
    if (level <= 2) level = 3;
    if (level > 6) level = 6;
    writeRegDword(kLogLevelValue, static_cast<uint32_t>(level));
    closeRegKey();
    return level;
}

uint64_t Log::readSizeLimit() {
    constexpr uint64_t kMegabyte = 1024 * 1024;
    uint32_t megabytes = 0;
    openRegKey();
    // A stored 0 counts as not set and does not mean unlimited. The product is formed in 64 bits,
    // as 4096 MB would already overflow 32.
    if (!readRegDword(kLogSizeLimitValue, megabytes) || megabytes == 0) megabytes = kDefaultSizeLimitMegabytes;
    closeRegKey();
    return megabytes * kMegabyte;
}

char Log::levelLetter(int level) {
    static constexpr char kLetters[] = "FEWIDTP";
    return level >= 0 && level <= 6 ? kLetters[level] : 'X';
}

// Gives local time. The worker relies on "%F %T" starting with the ten characters of the day.
std::string Log::timeStamp(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

void Log::InitInstance() {
    level_.store(readLogLevel());
    separator_ = " | ";

    std::error_code ec;
    if (!std::filesystem::is_directory(kLogFolder, ec)) {
        std::filesystem::create_directory(kLogFolder, ec);
        if (ec || !std::filesystem::is_directory(kLogFolder, ec)) {
            level_.store(-1);
            return;
        }
    }

    std::string date = timeStamp("%F");
    // The name is fixed here for the whole run; after midnight the worker goes on in the same file
    // and only starts a new allowance.
    filePath_ = std::string(kLogFolder) + "/" + date + "_" + kLogFileName;

    FILE* file = std::fopen(filePath_.c_str(), "ab+");
    if (!file) {
        level_.store(-1);
        return;
    }
    writeAll(file, bannerRecord());
    std::fclose(file);
    dayLimit_ = readSizeLimit();
    day_ = date;
    // What earlier runs wrote to this file today counts too, so a restart brings no fresh
    // allowance.
    writtenOnDay_ = std::filesystem::file_size(filePath_, ec);
    if (ec) writtenOnDay_ = 0;

    std::string info;
    int code = selfTest(date, info);
    // Must be read before the cipher is dropped below.
    const bool madeKey = cipher_ && cipher_->madeKey();
    // Without a working cipher every line is written in plain text from the first one.
    if (code != 0) {
        level_.store(1);
        cipher_.reset();
    }

    {
        std::lock_guard lock(queueMutex_);
        // Set before the thread starts, because Run would otherwise leave its loop at once; write
        // also refuses entries until then.
        running_ = true;
    }
    worker_ = std::thread(&Log::Run, this);

    if (code != 0) {
        write(LOG_ERROR, QV_HERE, __LINE__,
              "Initialization failure error code " + std::to_string(code) + " additional info: " + info);
    }
    // The secret store's own line about memory was written before the log could take it.
    if (madeKey)
        write(LOG_WARNING, QV_HERE, __LINE__,
              secretStoreUnreachable()
                  ? "no \"Log cipher key\" was set and no secret store is reachable: the log's new key is kept in "
                    "memory until the run ends, so this run's log cannot be read afterwards"
                  : "no \"Log cipher key\" was set: a new key was made for the log and saved in the secret store");
}

// Encrypts and decrypts a known sentence to prove that the cipher works before any line depends on
// it. -100001 means no memory and -101010 a sentence that came back changed; other codes come from
// the cipher.
int Log::selfTest(const std::string& date, std::string& info) {
    cipher_.reset(new (std::nothrow) LogCipher);
    if (!cipher_) return -100001;
    int code = cipher_->init(date, info);
    if (code != 0) return code;
    std::string sentence = kSelfTestSentence, encrypted, decrypted;
    code = cipher_->encrypt(sentence, encrypted, info);
    if (code != 0) return code;
    code = cipher_->decrypt(encrypted, decrypted, info);
    if (code != 0) return code;
    return decrypted == sentence ? 0 : -101010;
}

void Log::write(int level, const std::string& method, int line, const std::string& text) {
    if (level > level_.load(std::memory_order_relaxed)) return;
    // Time and thread id are taken on the calling thread, so they describe the call and not the
    // later write.
    LogEntry entry{level, method, std::to_string(line), currentThreadId(), timeStamp("%F %T"), text};
    bool wake;
    {
        std::lock_guard lock(queueMutex_);
        if (!running_) return;
        // Fatal entries overtake all waiting ones, and of two waiting fatals the newer is written
        // first.
        if (level == LOG_FATAL) queue_.push_front(std::move(entry));
        else queue_.push_back(std::move(entry));
        // A wake-up is needed only while the worker sleeps on an empty queue; otherwise it looks
        // at the queue again by itself.
        wake = workerWaiting_;
    }
    if (wake) wakeWorker_.notify_one();
}

std::string Log::getLogFilePath() { return filePath_; }

// Gives a line such as "[time] | E | 4711 | load(12) | text". Only the text is scrubbed, so
// secrets must not be put into the method name.
std::string Log::formatLine(const LogEntry& entry) const {
    std::string line;
    line.reserve(48 + entry.threadId.size() + entry.method.size() + entry.line.size() + entry.text.size());
    line += '[';
    line += entry.timeStamp;
    line += ']';
    line += separator_;
    line += levelLetter(entry.level);
    line += separator_;
    line += entry.threadId;
    line += separator_;
    line += entry.method;
    line += '(';
    line += entry.line;
    line += ')';
    line += separator_;
    // No secret a peer echoed reaches the file.
    line += scrubSecrets(entry.text);
    return line;
}

// The queue lock is given up around all formatting, encryption and file work, so callers of write
// do not wait for the disk.
void Log::Run() {
    // Tells a waiting DestroyInstance that the worker has ended, whichever way it returns, and
    // frees a log that DestroyInstance left to its blocked worker.
    struct DoneSignal {
        Log* log;
        ~DoneSignal() {
            bool owned;
            {
                std::lock_guard lock(log->queueMutex_);
                log->workerDone_ = true;
                owned = log->ownedByWorker_;
                log->workerIdle_.notify_all();
            }
            // Done after the mutex is released, because deleting the log destroys that mutex.
            if (owned) delete log;
        }
    } doneSignal{this};
    FILE* file = nullptr;
    int openFailures = 0;
    int recordsSinceOpening = 0;
    int encryptionFailures = 0;
    auto closeFile = [&] {
        if (file) std::fclose(file);
        file = nullptr;
        recordsSinceOpening = 0;
    };

    std::unique_lock lock(queueMutex_);
    while (running_) {
        if (queue_.empty()) {
            lock.unlock();
            // Closing flushes the last records and leaves no file open while idle. The lock was
            // released meanwhile, so the queue is tested again before sleeping.
            closeFile();
            lock.lock();
            if (!queue_.empty() || !running_) continue;
            workerWaiting_ = true;
            workerIdle_.notify_all();
            wakeWorker_.wait(lock, [&] { return !queue_.empty() || !running_; });
            workerWaiting_ = false;
            continue;
        }

        // Below level 4, more than 2048 waiting entries end logging for the rest of the run. The
        // file is closed first because stop opens it again to append its code.
        if (level_.load() < 4 && queue_.size() > kMaxQueuedAtLowLevels) {
            lock.unlock();
            closeFile();
            stop(-100002);
            return;
        }

        LogEntry entry = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();

        std::string line = formatLine(entry);
        if (!file) file = std::fopen(filePath_.c_str(), "ab+");
        if (!file) {
            // Failures add up over the whole run: the first six are each followed by a wait of up
            // to five seconds, the seventh ends logging. The entry goes back to the front to keep
            // its place.
            if (++openFailures > kMaxOpenRetries) {
                stop(0);
                return;
            }
            lock.lock();
            wakeWorker_.wait_for(lock, kOpenRetryDelay, [&] { return !running_; });
            queue_.push_front(std::move(entry));
            continue;
        }

        // The day of the entry; a new day starts a new allowance.
        const std::string day = entry.timeStamp.substr(0, 10);
        std::string bytes;
        if (day != day_) {
            // Built before day_ moves on, because droppedText names day_ and the count belongs to
            // it.
            if (droppedOnDay_ > 0) bytes += limitRecord(droppedText(), encryptionFailures);
            day_ = day;
            writtenOnDay_ = 0;
            droppedOnDay_ = 0;
        }
        std::string record = recordOf(line, encryptionFailures);
        // Compares the size as stored, encryption included. With 104857600 allowed and 104857500
        // written, a record of 200 bytes is dropped.
        if (dayLimit_ > 0 && writtenOnDay_ + bytes.size() + record.size() > dayLimit_) {
            // Past the limit only the line that says so is written.
            record.clear();
            if (droppedOnDay_++ == 0)
                record = limitRecord("The log has reached its limit of " + std::to_string(dayLimit_ >> 20) +
                                         " MB for " + day_ + "; the day's further lines are dropped",
                                     encryptionFailures);
        }
        bytes += record;
        // A dropped line leaves nothing to write, and writing zero bytes counts as success here.
        const bool written = writeAll(file, bytes);
        writtenOnDay_ += bytes.size();

        if (!written) {
            stop(0);
            closeFile();
            return;
        }
        // Closes after the 21st record, so a crash can lose only a short run of buffered records.
        if (++recordsSinceOpening > kMaxRecordsPerOpening) closeFile();
        lock.lock();
        // Shows a waiting drainAndJoin that the worker is making progress.
        ++recordsDone_;
        if (draining_) workerIdle_.notify_all();
    }
    lock.unlock();
    // The end of the run says how many lines the limit dropped.
    if (droppedOnDay_ > 0) {
        if (!file) file = std::fopen(filePath_.c_str(), "ab+");
        if (file) writeAll(file, limitRecord(droppedText(), encryptionFailures));
        droppedOnDay_ = 0;
    }
    closeFile();
}

// A line that cannot be encrypted is kept as a plain record; the 51st failure gives up the cipher.
// Call it without the queue lock, because write takes that lock.
std::string Log::recordOf(const std::string& line, int& encryptionFailures) {
    if (!cipher_) return line;
    std::string ciphertext, info;
    int code = cipher_->encrypt(line, ciphertext, info);
    if (code == 0) return encryptedRecord(ciphertext);
    if (++encryptionFailures > kMaxEncryptionFailures) {
        {
            std::lock_guard instanceLock(instanceMutex);
            level_.store(1);
            cipher_.reset();
        }
        write(LOG_ERROR, QV_HERE, __LINE__,
              "Encryption failure count " + std::to_string(encryptionFailures) + ", last error code " +
                  std::to_string(code) + " additional info: " + info + "; lines are written unencrypted from now on");
    }
    return plainRecord(line);
}

std::string Log::droppedText() const {
    return std::to_string(droppedOnDay_) + (droppedOnDay_ == 1 ? " line of " : " lines of ") + day_ +
           (droppedOnDay_ == 1 ? " was" : " were") + " dropped: the log had reached its limit of " +
           std::to_string(dayLimit_ >> 20) + " MB";
}

// Builds the record directly instead of queueing it, so the notice is not held back by the limit
// it reports.
std::string Log::limitRecord(const std::string& text, int& encryptionFailures) {
    LogEntry entry{LOG_WARNING, QV_HERE, std::to_string(__LINE__), currentThreadId(), timeStamp("%F %T"), text};
    return recordOf(formatLine(entry), encryptionFailures);
}

// Ends logging from the worker's side. Lowering the level turns callers away before they reach the
// lock, and clearing running_ releases a waiting drainAndJoin. Code 0 leaves no mark, as the file
// itself has failed then.
void Log::stop(int code) {
    std::lock_guard instanceLock(instanceMutex);
    level_.store(-1);
    cipher_.reset();
    {
        std::lock_guard lock(queueMutex_);
        queue_.clear();
        running_ = false;
    }
    workerIdle_.notify_all();
    if (code != 0) {
        if (FILE* file = std::fopen(filePath_.c_str(), "ab+")) {
            std::string record;
            appendU32(record, kLogPlainMarker);
            record += "=== " + timeStamp("%F %T") + " " + std::to_string(code) + " ===";
            writeAll(file, record);
            std::fclose(file);
        }
    }
}

// Waits for the queue to empty and ends the worker; entries arriving meanwhile are still written.
// False means the worker is still blocked and was detached, so the caller must not simply delete
// the log.
bool Log::drainAndJoin(size_t& dropped) {
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::milliseconds(exitWaitLimitMs.load());
    std::unique_lock lock(queueMutex_);
    draining_ = true;
    // An empty queue alone is not enough, since the last entry may still be on its way to the
    // file; workerWaiting_ shows that it is done.
    auto drained = [&] { return !running_ || (queue_.empty() && workerWaiting_); };
    // Waits as long as records keep being written; a write that hangs past the limit ends it.
    uint64_t seen = recordsDone_;
    auto deadline = Clock::now() + limit;
    bool stuck = false;
    while (!drained()) {
        workerIdle_.wait_until(lock, deadline);
        if (recordsDone_ != seen) {
            seen = recordsDone_;
            // Each finished record renews the deadline: with a limit of 5 seconds, three records
            // of 4 seconds each still get through.
            deadline = Clock::now() + limit;
        } else if (Clock::now() >= deadline && !drained()) {
            stuck = true;
            break;
        }
    }
    dropped = stuck ? queue_.size() : 0;
    running_ = false;
    queue_.clear();
    lock.unlock();
    wakeWorker_.notify_all();
    if (stuck) {
        // A worker waiting to retry the opening ends now; one blocked in a write does not.
        lock.lock();
        stuck = !workerIdle_.wait_for(lock, std::chrono::milliseconds(200), [&] { return workerDone_; });
        lock.unlock();
        if (stuck) {
            worker_.detach();
            return false;
        }
    }
    if (worker_.joinable()) worker_.join();
    return true;
}

void logWrite(int level, const char* method, int line, const std::string& text) {
    Log* log = Log::getInstance();
    // Tests the level before the method string is built, so a refused call stays cheap.
    if (!log || level > log->level()) return;
    log->write(level, method ? method : "", line, text);
}

void logMethodStart(const char* method, int line) {
    Log* log = Log::getInstance();
    if (!log || LOG_TRACE > log->level()) return;
    log->write(LOG_TRACE, method ? method : "", line, kMethodStartText);
}
