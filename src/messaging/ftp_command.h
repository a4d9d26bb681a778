#pragma once
// One step of a listing's FTP block, in the order the listing gives them: host, user,
// password, remote folder, files to upload.

#include <string>

enum FtpCommandCode {
    FTP_HOST = 1,      // "FTP": host name or dotted IPv4 address
    FTP_USER = 2,      // "FTP USER"
    FTP_PASSWORD = 3,  // "FTP PASSWORD"
    FTP_CD = 4,        // "FTP CD": remote folder
    FTP_PUT = 6,       // "FTP PUT": local path, '*' and '?' allowed in its file name
};

struct FtpCommand {
    FtpCommand(int code, std::string argument) : code(code), argument(std::move(argument)) {}
    int code;
    std::string argument;
};
