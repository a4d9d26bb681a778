// The race's defaults file <race>.def.xml: the default value of each named data field.

#include "core/fixed_text.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/record_engine.h"
#include "racedb/xml_text.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kDefaultsLineSize = 4096;

// Name and value of a "<field name=... value=.../>" line; false when it lacks either.
bool parseDefaultLine(const std::string& line, std::string& name, std::string& value) {
    size_t at = line.find("<field ");
    if (at == std::string::npos) return false;
    // Cutting at each double quote puts an attribute's name at the end of one piece and its value
    // in the next: name="Club" value="A"/> gives name=, Club, value=, A and />. The two attributes
    // may therefore come in either order.
    std::vector<std::string_view> pieces;
    std::string_view rest = std::string_view(line).substr(at + 7);
    for (;;) {
        size_t quote = rest.find('"');
        pieces.push_back(rest.substr(0, quote));
        if (quote == std::string_view::npos) break;
        rest = rest.substr(quote + 1);
    }
    bool haveName = false, haveValue = false;
    // The last piece is left out because a match reads the piece after it.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (!haveName && pieces[i].find("name=") != std::string_view::npos) {
            name = xmlUnescape(pieces[i + 1]);
            haveName = true;
        } else if (!haveValue && pieces[i].find("value=") != std::string_view::npos) {
            value = xmlUnescape(pieces[i + 1]);
            haveValue = true;
        }
    }
    return haveName && haveValue;
}

}  // namespace

// Returns true when the file cannot be opened, leaving the defaults buffer as it was, and false
// once the file has been read. Labels are matched without regard to case, and the first matching
// field takes the value.
bool RecordEngine::readDefaults() {
    FILE* file = platform::openFile(raceFilePath("def.xml"), "rb");
    if (!file) return true;
    std::string line, name, value;
    while (readLine(line, kDefaultsLineSize, file)) {
        if (line.find("</defaults") != std::string::npos) break;
        if (!parseDefaultLine(line, name, value)) continue;
        int i = 0;
        for (FieldDef* f = form; f && i < defaultsBuffer.size(); f = f->next) {
            if (!isDataField(f)) continue;
            // The slot counts data fields in form order and moves on before the label check, so an
            // unlabelled field still uses up its slot and later fields keep theirs.
            int slot = i++;
            if (!f->name) {
                const char* before = f->prev ? f->prev->name : nullptr;
                if (before) infoBox("Field with no label after field %s", before);
                else infoBox("Field with no label");
                continue;
            }
            if (strcasecmp(f->name, name.c_str()) != 0) continue;
            char* text = defaultsBuffer.text(slot);
            int length = defaultsBuffer.length(slot);
            // Clearing one byte more than the field length and copying at most the length keeps
            // the text terminated: for length 3, ABCDE is stored as ABC.
            std::memset(text, 0, static_cast<size_t>(length) + 1);
            std::memcpy(text, value.data(), std::min(value.size(), static_cast<size_t>(length)));
            break;
        }
    }
    std::fclose(file);
    return false;
}

// The result is inverted as in readDefaults: false means the file was written.
bool RecordEngine::writeDefaults() {
    std::string out = "<defaults>\n";
    for (FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f) || !f->name || !f->entryText) continue;
        // The length is bounded because an entry that fills its field need not end in a null
        // within it.
        std::string value(f->entryText, strnlen(f->entryText, static_cast<size_t>(f->length)));
        // Characters equal to the template at the same position become blanks, so an entry still
        // showing just its template trims to nothing and gets no line in the file.
        for (size_t i = 0; i < value.size() && i < f->templateText.size(); ++i)
            if (value[i] == f->templateText[i]) value[i] = ' ';
        trimRight(value);
        if (value.empty()) continue;
        out += "  <field name=\"" + xmlEscape(f->name) + "\" value=\"" + xmlEscape(value) + "\"/>\n";
    }
    out += "</defaults>\n";
    return !platform::writeFileAtomically(platform::resolveExistingPath(raceFilePath("def.xml")), out);
}
