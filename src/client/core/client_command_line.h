#pragma once
// The workstation's command line: "/startup=" (a listing to run once the race is open),
// "/address=" and "/port=" (the server, remembered for later runs) and "/login=" (a log-on
// name tried first). Option names match in any case; other arguments are ignored: the
// workstation opens no race of its own.

#include <string>
#include <vector>

struct ClientCommandLine {
    std::string startupListing;  // 64 characters at most
    std::string address;         // 127 characters at most
    int port = 0;                // 0 when not given (or not a number)
    std::string login;           // 15 characters at most
};

// A port typed as text: its leading digits, as the C library reads a number ("5000x" is
// 5000); 0 when there are none or they are no port (0, above 65535).
int leadingPortNumber(const std::string& text);

// The arguments after the program's path.
ClientCommandLine parseClientCommandLine(const std::vector<std::string>& args);
