#include "racedb/alt_keys.h"

#include "core/line_reader.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/race_files.h"
#include "racedb/record_engine.h"

#include <cstdio>

namespace {

constexpr size_t kKeysLineSize = 80;  // lines of up to 79 characters

}  // namespace

std::vector<AltKeyMacro>& altKeyMacros() {
    static std::vector<AltKeyMacro> macros;
    return macros;
}

void clearAltKeys() { altKeyMacros().clear(); }

void loadAltKeys(RecordEngine& database) {
    std::vector<AltKeyMacro>& macros = altKeyMacros();
    macros.clear();
    std::string path = raceFiles().openForReading(kAltKeysFile);
    if (path.empty()) return;
    FILE* file = platform::openFile(path, "r");
    if (!file) return;
    int field = 0;
    std::string line;
    while (readLine(line, kKeysLineSize, file) && !line.empty()) {
        if (line.size() >= 2 && line[1] == ':') {
            macros.push_back({field, line[0], line.size() > 3 ? line.substr(3) : std::string()});
            continue;
        }
        int number = -1;
        FieldDef* label = database.findField(line, &number);
        field = label ? number + 1 : -1;
    }
    std::fclose(file);
}

namespace {

constexpr size_t kMacroTextLength = 79;

bool isMacroLine(const std::string& line) { return line.size() >= 2 && line[1] == ':'; }

// "<key>: <text>" lines of a text, CR and LF ends taken off, texts cut to their length.
std::vector<std::string> macroLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (isMacroLine(line) && line[0] != ' ') {
            std::string body = line.size() > 3 ? line.substr(3) : std::string();
            out.push_back(std::string(1, line[0]) + ": " + body.substr(0, kMacroTextLength));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string altKeysText(const FieldDef& field) {
    std::string out;
    auto add = [&out](const AltKeyMacro& m) { out += std::string(1, m.key) + ": " + m.text + "\r\n"; };
    for (const AltKeyMacro& m : altKeyMacros())
        if (m.field == field.entryNumber) add(m);
    if (out.empty())
        for (const AltKeyMacro& m : altKeyMacros())
            if (m.field == 0) add(m);
    return out;
}

bool saveAltKeysOfField(RecordEngine& database, const FieldDef& field, const std::string& text) {
    if (text == altKeysText(field)) return true;
    const std::string path = raceFiles().pathForWriting(kAltKeysFile);
    if (path.empty()) return false;
    // The file's macro part (up to its first empty line) and whatever follows it.
    std::vector<std::string> lines;
    std::string rest;
    if (FILE* file = platform::openFile(platform::resolveExistingPath(path), "rb")) {
        std::string line;
        bool inRest = false;
        while (readLine(line, 4096, file)) {
            if (!inRest && line.empty()) inRest = true;
            if (inRest) rest += line + "\r\n";
            else lines.push_back(line);
        }
        std::fclose(file);
    }
    // Cut out the field's block: its field line and the macro lines under it.
    std::vector<std::string> kept;
    std::string fieldLine;
    bool inBlock = false;
    for (const std::string& line : lines) {
        if (isMacroLine(line)) {
            if (!inBlock) kept.push_back(line);
            continue;
        }
        int number = -1;
        FieldDef* label = database.findField(line, &number);
        inBlock = label && number + 1 == field.entryNumber;
        if (inBlock) fieldLine = line;
        else kept.push_back(line);
    }
    const std::vector<std::string> macros = macroLines(text);
    if (!macros.empty()) {
        if (fieldLine.empty()) fieldLine = field.name ? field.name : "";
        kept.push_back(fieldLine);
        kept.insert(kept.end(), macros.begin(), macros.end());
    }
    std::string out;
    for (const std::string& line : kept) out += line + "\r\n";
    out += rest;
    if (!platform::writeFileAtomically(platform::resolveExistingPath(path), out) || !raceFiles().save(kAltKeysFile))
        return false;
    loadAltKeys(database);
    return true;
}
