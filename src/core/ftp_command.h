#pragma once
// One step of a listing's FTP block, in the order the listing gives them (host, user,
// password, remote folder, files to upload), carried out in order by the FTP upload thread.

#include <string>

struct FtpCommand {
    enum Code {
        kHost = 1,          // "FTP": host name or dotted IPv4 address
        kUser = 2,          // "FTP USER"
        kPassword = 3,      // "FTP PASSWORD"
        kChangeFolder = 4,  // "FTP CD": remote folder
        kPut = 6,           // "FTP PUT": local path, '*' and '?' allowed in its file name
    };

    FtpCommand(int commandCode, std::string text) : code(commandCode), argument(std::move(text)) {}

    int code;
    std::string argument;
};
