/*
 * Looks up the setting for a printer port and hands a finished file to the target it names.
 * sendToPrinterPort asks printerPortTarget first; an empty answer ends the call before the file is
 * touched, otherwise the target's first character chooses between copyToDevice and a run of lp.
 * Both ways describe a failure in the caller's detail string, which the log line repeats.
 */
#include "output/printer_ports.h"

#include "core/event_log.h"
#include "core/registry.h"
#include "platform/shell_open.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A CUPS queue name: printable characters without blanks, '/', '\\', '#' or a leading '-'.
bool isQueueName(const std::string& name) {
    if (name.empty() || name[0] == '-') return false;
    for (unsigned char c : name) {
        if (c <= ' ' || c >= 127 || c == '/' || c == '\\' || c == '#') return false;
    }
    return true;
}

bool copyToDevice(const std::string& file, const std::string& device, std::string& detail) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        detail = "Cannot read " + file;
        return false;
    }
    // Append mode opens the target without truncating it.
    std::ofstream out(device, std::ios::binary | std::ios::app);
    if (!out) {
        detail = "Cannot open " + device;
        return false;
    }
    out << in.rdbuf();
    // Flushed before the test, so that an error in the last buffered bytes is still seen.
    out.flush();
    if (!out) {
        detail = "Cannot write " + device;
        return false;
    }
    return true;
}

}  // namespace

std::string printerPortTarget(const std::string& port) {
    std::string value;
    // Upper case lets lpt1 and LPT1 find the same setting.
    const std::string name = "Printer port " + upperCase(port);
    // If the key cannot be opened, value stays empty and the port counts as not set up.
    if (openRegKey()) {
        readRegString(name.c_str(), value);
        closeRegKey();
    }
    return value;
}

PrinterPortStatus sendToPrinterPort(const std::string& port, const std::string& file, std::string& detail) {
    const std::string target = printerPortTarget(port);
    if (target.empty()) return PrinterPortStatus::NotSetUp;
    bool sent = false;
    if (target[0] == '/') {
        sent = copyToDevice(file, target, detail);
    } else if (!isQueueName(target)) {
        detail = "Not a printer queue: " + target;
    } else {
        std::error_code error;
        // An absolute path begins with '/', so lp does not take a file name with a leading '-' for
        // an option.
        std::string path = std::filesystem::absolute(file, error).string();
        int status = platform::runAndWait({"lp", "-d", target, "-o", "raw", path});
        sent = status == 0;
        if (!sent) detail = status < 0 ? "Cannot start lp" : "lp ended with status " + std::to_string(status);
    }
    logWrite(3, __func__, __LINE__, port + " to " + target + (sent ? ": sent" : ": " + detail));
    return sent ? PrinterPortStatus::Ok : PrinterPortStatus::Failed;
}
