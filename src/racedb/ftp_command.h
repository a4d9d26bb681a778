#pragma once
// One step of a listing's FTP block, carried out in order by the FTP upload thread.

#include <string>

struct FtpCommand {
    enum Code { kHost = 1, kUser = 2, kPassword = 3, kChangeFolder = 4, kPut = 6 };

    // Keeps its own copy of the text.
    FtpCommand(int commandCode, const char* text) : code(commandCode), argument(text ? text : "") {}

    int code;
    std::string argument;  // host, user, password, folder or file
};
