// What the program sends to a device row's serial port: bytes, texts, chip-decoder commands
// with their check digits, and whole files (file_senders.h).

#include "core/debug_log.h"
#include "core/function_name.h"
#include "timing/device_log.h"
#include "timing/file_senders.h"
#include "timing/retired_threads.h"
#include "timing/serial_io.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

bool SerialIO::write_bytes(const char* data, int n) {
    if (n <= 0) return true;
    return transport && transport->write(data, n);
}

bool SerialIO::write_byte(unsigned char byte) { return write_bytes(reinterpret_cast<const char*>(&byte), 1); }

bool SerialIO::write_string(const char* text) { return write_bytes(text, static_cast<int>(std::strlen(text))); }

bool SerialIO::send_chip_command(const char* command, bool checkDigits) {
    if (!family().takesChipCommands()) return false;
    std::string text(command ? command : "");
    while (!text.empty() && text.back() == ' ') text.pop_back();
    unsigned sum = 0;
    for (char c : text) {
        write_byte(static_cast<unsigned char>(c));
        sum += static_cast<unsigned char>(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (checkDigits && text.size() > 1) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        sum %= 256;
        write_byte(static_cast<unsigned char>(kHex[sum >> 4]));
        write_byte(static_cast<unsigned char>(kHex[sum & 0x0F]));
    }
    write_byte('\r');
    return false;
}

void SerialIO::send_file(const std::string& fileName) {
    std::shared_ptr<SerialPort> line = transport ? transport->serialLine() : nullptr;
    // A TCP row has no serial line: the sender's writes go nowhere, as the log says.
    auto sender = std::make_shared<COMThread>(line ? line : std::make_shared<SerialPort>(), fileName);
    DEVICE_LOG(LOG_INFO, QV_HERE, "Starting the thread <send_file start comthread>.");
    sender->Start();
    // Kept until it has sent the file, then freed by the poll.
    retireThread(sender);
}
