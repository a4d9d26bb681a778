#pragma once
// The small files of the services with protocols of their own: a configuration file of the
// program's configuration folder whose third line names the endpoint ("  <url>...</url>"),
// and a text file of the race folder written whole.

#include <string>

// The endpoint on the third line of the configuration file; "" when it cannot be read or the
// line has no <url> (a missing </url> keeps the rest of the line). Without the file, the
// fallback (the service's "<Service> base URL" setting); no file is written then.
std::string configuredEndpoint(const char* fileName, const std::string& fallback);

// Replaces the race folder's file with the text; false when it could not be written.
[[nodiscard]] bool writeRaceText(const char* name, const std::string& text);
