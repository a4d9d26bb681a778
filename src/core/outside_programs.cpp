/*
 * Turns texts into what outside programs take: argument lists, file addresses and checked web
 * addresses. openInEditor splits the configured command with splitCommandText, adds the file and
 * starts the program detached, while openWebAddress tests the address before handing it to the
 * desktop. fileUri only builds text and starts nothing.
 */
#include "core/outside_programs.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "platform/shell_open.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <filesystem>

std::vector<std::string> splitCommandText(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote starts a word by itself, so a pair of quotes with nothing between them gives
            // an empty argument.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // Also keeps the word of a quote that is not closed, which then runs to the end of the text.
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string fileUri(const std::string& path, const std::string& folder) {
    std::string full = path;
    if (full.empty() || full[0] != '/') full = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + path;
    std::string uri = "file://";
    for (unsigned char c : full) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            // Room for '%', two digits and the terminator: a blank, byte 32, becomes "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

bool openWebAddress(const std::string& address) {
    const bool web = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
    // An address with a blank or control character is no single address.
    const bool plain = std::none_of(address.begin(), address.end(),
                                    [](unsigned char c) { return c <= ' ' || c == 0x7f; });
    if (!web || !plain || address.find("://") + 3 >= address.size()) {
        DebugLog("openWebAddress: not an http or https address; nothing opened");
        return false;
    }
    return platform::shellOpen(address);
}

void openInEditor(const std::string& file) {
    std::vector<std::string> argv = splitCommandText(Settings.externalEditor);
    if (argv.empty()) argv.push_back("xdg-open");
    // The editor runs on its own: a name relative to the current folder is made whole.
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(file, error);
    // When the path cannot be made absolute, the name is passed as given.
    argv.push_back(error ? file : whole.string());
    if (!platform::spawnDetached(argv)) infoBox("Problem invoking editor: %s", argv.front().c_str());
}
