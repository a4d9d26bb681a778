/*
 * Turns the workstation's arguments into a ClientCommandLine by trying each one against the
 * options in turn. Text values are cut to their greatest length and the port is read as a number.
 * An argument that matches no option changes nothing, and a repeated option replaces the earlier
 * value.
 */
#include "client/core/client_command_line.h"

#include "core/protocol/tcp_message.h"

#include <cctype>
#include <string_view>

namespace {

// The value of "/name=..." when the argument is that option (any case).
bool optionValue(const std::string& arg, std::string_view name, std::string& value) {
    // The name must be given in lower case, since only the argument's letters are lowered.
    // "/port=" alone still matches, with an empty value.
    if (arg.size() < name.size() + 1 || arg[0] != '/') return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(arg[i + 1])) != name[i]) return false;
    value = arg.substr(name.size() + 1);
    return true;
}

}  // namespace

int leadingPortNumber(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    size_t end = start;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    // "  5000x" gives 5000, while "70000" is out of range and gives 0.
    std::optional<int> port = protocol::parseStrictNumber(std::string_view(text).substr(start, end - start));
    return port && *port > 0 && *port < 65536 ? *port : 0;
}

ClientCommandLine parseClientCommandLine(const std::vector<std::string>& args) {
    ClientCommandLine cl;
    for (const std::string& arg : args) {
        std::string value;
        if (optionValue(arg, "startup=", value)) {
            cl.startupListing = value.substr(0, 64);
        } else if (optionValue(arg, "address=", value)) {
            cl.address = value.substr(0, 127);
        } else if (optionValue(arg, "port=", value)) {
            cl.port = leadingPortNumber(value);
        } else if (optionValue(arg, "login=", value)) {
            cl.login = value.substr(0, 15);
        }
    }
    return cl;
}
