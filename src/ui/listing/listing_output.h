#pragma once
// Where a listing run's finished output goes besides a file: a TCP destination, the device
// row of a COM port and the web browser (the external editor: core/outside_programs.h). The
// start-up wiring sends ListingOutputs there. UI thread; the senders run on threads of their own.

#include <memory>
#include <string>

namespace platform {
class TcpSocket;
}

// Sends the file line by line over the connected destination on a thread of its own ("<PAUSE
// n>" lines wait n seconds); the connection is closed at the end.
void sendFileToTcp(const std::string& file, std::unique_ptr<platform::TcpSocket> destination);
// Sends the file through the first device row on the COM port; warns when there is none.
void sendFileToCom(const std::string& file, int port);
// Opens the file's file:// address in the desktop's web browser.
void openInBrowser(const std::string& file);
