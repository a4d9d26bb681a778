#include "racedb/alt_keys.h"

#include "core/line_reader.h"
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
