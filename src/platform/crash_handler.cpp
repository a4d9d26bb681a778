#include "platform/crash_handler.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// What a crash writes, made while the process is sound.
struct PreparedCrashReport {
    std::string folder;  // absolute, with a trailing '/'
    std::string header;
    std::string attachments;
    long utcOffsetSeconds = 0;
};

}  // namespace platform

namespace {

std::atomic<platform::PreparedCrashReport*> activeReport{nullptr};
// The thread that is writing a report, 0 while none is.
std::atomic<pid_t> reportingThread{0};

// SIGTRAP: a trap left in a library (a debugging break) ends the process like a crash.
constexpr int kProcessSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr size_t kAlternateStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;

// A fixed buffer that the signal handler fills without allocating.
class ReportText {
public:
    void add(const char* text) { add(text, std::strlen(text)); }
    void add(const std::string& text) { add(text.data(), text.size()); }
    void add(const char* text, size_t n) {
        if (n > sizeof buffer_ - size_) n = sizeof buffer_ - size_;
        std::memcpy(buffer_ + size_, text, n);
        size_ += n;
    }
    void addNumber(long value, int minDigits = 1) {
        char digits[24];
        int n = 0;
        bool negative = value < 0;
        unsigned long u = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0 || n < minDigits);
        if (negative) add("-", 1);
        while (n > 0) add(&digits[--n], 1);
    }
    const char* data() const { return buffer_; }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // A NUL-terminated copy for system calls.
    const char* c_str() {
        if (size_ == sizeof buffer_) --size_;
        buffer_[size_] = '\0';
        return buffer_;
    }

private:
    char buffer_[PATH_MAX + 64];
    size_t size_ = 0;
};

struct CivilTime {
    long year;
    int month, day, hour, minute, second;
};

// Local time from the epoch seconds and the offset noted beforehand (no time-zone lookups).
// The program's calendar is core/calendar.h; this copy stays here because it runs inside the
// fatal-signal handler, where only plain arithmetic is safe, and platform sits below core.
CivilTime civilTime(time_t now, long utcOffsetSeconds) {
    long long t = static_cast<long long>(now) + utcOffsetSeconds;
    long long days = t / 86400, secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long dayOfEra = days - era * 146097;
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long mp = (5 * dayOfYear + 2) / 153;
    CivilTime c{};
    c.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<long>(yearOfEra + era * 400 + (c.month <= 2 ? 1 : 0));
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

// "YYYY-MM-DD" + dateTimeSeparator + "hh" + timeSeparator + "mm" + timeSeparator + "ss".
void addDateTime(ReportText& text, const CivilTime& t, char dateTimeSeparator, char timeSeparator) {
    text.addNumber(t.year, 4);
    text.add("-");
    text.addNumber(t.month, 2);
    text.add("-");
    text.addNumber(t.day, 2);
    text.add(&dateTimeSeparator, 1);
    text.addNumber(t.hour, 2);
    text.add(&timeSeparator, 1);
    text.addNumber(t.minute, 2);
    text.add(&timeSeparator, 1);
    text.addNumber(t.second, 2);
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
    }
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void writeText(int fd, ReportText& text) {
    writeAll(fd, text.data(), text.size());
    text.clear();
}

// Writes the report of a crash: signal-safe calls only.
void writeCrashReport(const char* reason, int signal) {
    const platform::PreparedCrashReport* report = activeReport.load();
    if (!report) return;

    CivilTime now = civilTime(::time(nullptr), report->utcOffsetSeconds);
    ::mkdir(report->folder.c_str(), 0755);

    ReportText name;
    name.add(report->folder);
    name.add("crash_");
    addDateTime(name, now, '_', '-');
    name.add("_");
    name.addNumber(::getpid());
    name.add(".txt");
    ReportText finalPath = name;
    name.add(".part");

    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;

    writeAll(fd, report->header.data(), report->header.size());
    ReportText text;
    text.add("Time: ");
    addDateTime(text, now, ' ', ':');
    text.add("\nProcess: ");
    text.addNumber(::getpid());
    text.add("\nThread: ");
    text.addNumber(::gettid());
    text.add("\nReason: ");
    text.add(reason);
    if (signal != 0) {
        text.add(" (signal ");
        text.addNumber(signal);
        text.add(")");
    }
    text.add("\nBacktrace:\n");
    writeText(fd, text);

    void* frames[kMaxFrames];
    int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);

    writeAll(fd, report->attachments.data(), report->attachments.size());
    ::fsync(fd);
    ::close(fd);
    ::rename(name.c_str(), finalPath.c_str());
}

void resetToDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Writes the report once per process, then ends it with the signal's default action.
[[noreturn]] void reportAndDie(const char* reason, int signal, int exitSignal) {
    pid_t self = ::gettid();
    pid_t expected = 0;
    if (reportingThread.compare_exchange_strong(expected, self)) {
        writeCrashReport(reason, signal);
    } else if (expected != self) {
        // Another thread is writing the report; it ends the process when done.
        for (int i = 0; i < 100; ++i) {
            struct timespec pause {
                0, 100 * 1000 * 1000
            };
            ::nanosleep(&pause, nullptr);
        }
    }
    resetToDefault(exitSignal);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, exitSignal);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(exitSignal);
    ::_exit(128 + exitSignal);
}

void onCrashSignal(int signal, siginfo_t*, void*) { reportAndDie(signalName(signal), signal, signal); }

void onTerminate() { reportAndDie("std::terminate", 0, SIGABRT); }

void onNewFailure() { reportAndDie("allocation failure", 0, SIGABRT); }

void installSignalHandler(int signal) {
    struct sigaction action {};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// An alternate signal stack of the thread, given back when the thread ends.
struct AlternateStack {
    void* memory = nullptr;
    ~AlternateStack() {
        if (!memory) return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        ::sigaltstack(&disable, nullptr);
        ::munmap(memory, kAlternateStackSize);
    }
};

thread_local AlternateStack alternateStack;

}  // namespace

namespace platform {

CrashReportSender::CrashReportSender(std::string database, std::string application, std::string version,
                                     std::string userName, std::string reportFolder)
    : database_(std::move(database)),
      application_(std::move(application)),
      version_(std::move(version)),
      userName_(std::move(userName)),
      reportFolder_(std::move(reportFolder)) {
    if (!reportFolder_.empty() && reportFolder_.back() != '/') reportFolder_ += '/';
    publish();
}

CrashReportSender::~CrashReportSender() {
    for (auto& p : prepared_) {
        PreparedCrashReport* expected = p.get();
        activeReport.compare_exchange_strong(expected, nullptr);
    }
}

void CrashReportSender::setDefaultUserDescription(std::string text) {
    description_ = std::move(text);
    publish();
}

void CrashReportSender::setCallback(CrashCallback callback) {
    callback_ = callback;
    prepareReport();
}

void CrashReportSender::sendAdditionalFile(const std::string& path) {
    attachments_.push_back(path);
    if (!inCallback_) publish();
}

void CrashReportSender::prepareReport() {
    attachments_.clear();
    if (callback_) {
        inCallback_ = true;
        callback_(0, this, nullptr);
        inCallback_ = false;
    }
    publish();
}

void CrashReportSender::publish() {
    auto report = std::make_unique<PreparedCrashReport>();
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(reportFolder_.empty() ? "." : reportFolder_, ec);
    report->folder = folder.string();
    if (report->folder.empty() || report->folder.back() != '/') report->folder += '/';
    report->header = "Quoravel crash report\nDatabase: " + database_ + "\nApplication: " + application_ +
                     "\nVersion: " + version_ + "\nUser: " + userName_ + "\nUser description: " + description_ + "\n";
    report->attachments = "Attachments:\n";
    for (const auto& path : attachments_) report->attachments += path + "\n";

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    report->utcOffsetSeconds = local.tm_gmtoff;

    activeReport.store(report.get());
    prepared_.push_back(std::move(report));
}

}  // namespace platform

void setProcessCrashHandlers() {
    // The first backtrace loads the unwinder; do it now rather than inside a crash.
    void* frame[1];
    ::backtrace(frame, 1);
    std::set_terminate(onTerminate);
    std::set_new_handler(onNewFailure);
    for (int signal : kProcessSignals) installSignalHandler(signal);
}

void setThreadCrashHandlers() {
    installSignalHandler(SIGABRT);
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) && !alternateStack.memory) {
        void* memory = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kAlternateStackSize;
        if (::sigaltstack(&stack, nullptr) == 0) alternateStack.memory = memory;
        else ::munmap(memory, kAlternateStackSize);
    }
}
