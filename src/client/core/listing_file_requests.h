#pragma once
// What the workstation's listings window and editor ask the server of one listing file: its
// comment ("getComment") and the name it has with colour or priority letters
// ("CheckColorPriority"). One exchange each on the link.

#include <optional>
#include <string>

class TCPClient;

// The listing's comment; empty when it has none or the server refused the name; nullopt
// when the link failed.
[[nodiscard]] std::optional<std::string> getComment(TCPClient& link, const std::string& fileName);
// The server's listing file whose name is the given one with colour or priority letters, as
// a bare name; nullopt when there is none (or the link failed).
[[nodiscard]] std::optional<std::string> CheckColorPriority(TCPClient& link, const std::string& fileName);
