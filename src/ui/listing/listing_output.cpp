/*
 * Delivers a file to a TCP connection, a serial port or the browser. The TCP transfer runs on its
 * own thread, which the list of retired threads keeps alive; the other two report in a warning box
 * when the port has no device row or the file cannot be opened.
 */
#include "ui/listing/listing_output.h"

#include "core/event_log.h"
#include "core/message_boxes.h"
#include "core/outside_programs.h"
#include "core/settings.h"
#include "platform/shell_open.h"
#include "platform/tcp_socket.h"
#include "timing/device_rows.h"
#include "timing/file_senders.h"
#include "timing/retired_threads.h"
#include "timing/wcomm.h"

#include <cerrno>
#include <filesystem>

void sendFileToTcp(const std::string& file, std::unique_ptr<platform::TcpSocket> destination) {
    if (!destination || !destination->isOpen()) return;
    // The sender takes over the connection through release(), so it does not end with the
    // parameter when this function returns.
    auto sender = std::make_shared<TCPDestThread>(std::make_unique<WComm>(destination->release()), file);
    logWrite(3, __func__, __LINE__, "Starting the thread <TCP Destination>.");
    sender->Start();
    // Kept until it has sent the file, then freed by the poll.
    retireThread(sender);
}

void sendFileToCom(const std::string& file, int port) {
    SerialIO* row = deviceRows().findByPort(port);
    if (!row) {
        warningBox("You must initialize an external timer before sending to a COM port");
        return;
    }
    row->send_file(file);
}

void openInBrowser(const std::string& file) {
    std::error_code error;
    // Built before the file is looked for, because the warning shows it too.
    const std::string uri = fileUri(file, std::filesystem::current_path(error).string());
    if (!std::filesystem::exists(file, error)) {
        warningBox("File not found: %s", uri.c_str());
        return;
    }
    if (!platform::shellOpen(uri)) warningBox("Could not invoke browser. Error: %d", errno);
}
