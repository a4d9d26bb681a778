#pragma once
// Saving a form from the screen designer: the race's form file <race>.frm is rewritten, the
// previous one kept as <race>.FFF, the field settings written to <race>.val.xml, and, when
// records change (the data fields' lengths in layout order changed, fields changed places or
// became right-justified), the data file <race>.DTA converted to the new layout with the
// previous one kept as <race>.DDD.
//
// The conversion goes into a temporary file that replaces the data file only once it is
// whole; the .DDD copy is made first. A failure, or a process killed halfway, leaves the old
// data file and the old form in place. Deleted records stay deleted and live records live.

#include "platform/atomic_file.h"
#include "racedb/field_def.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// True when the two forms' data fields differ in count or in a length, in layout order.
bool dataLayoutChanged(const FieldDef* a, const FieldDef* b);
// True when records of the old form change in the new one: the record layout changed, a
// field takes its value from another place (fields changed places), or a field became
// right-justified. A field whose label was renamed keeps its bytes.
bool recordsNeedConversion(const FieldDef* newForm, const FieldDef* oldForm);

// Converts records of an old form's layout into a new form's. A new data field takes the
// value of the old data field whose label has its label's text (case ignored); one without
// such a label stays blank.
class RecordConverter {
public:
    RecordConverter(const FieldDef* newForm, const FieldDef* oldForm);

    int oldRecordLength() const { return oldLength_; }
    int newRecordLength() const { return newLength_; }
    // One record of the old layout (oldRecordLength bytes) in the new layout, CR LF ended.
    std::string convert(std::string_view oldRecord) const;
    // True when some field takes its value from another place than its own or is newly
    // right-justified.
    bool movesValues() const { return movesValues_; }

private:
    struct Binding {
        int length = 0;  // the new field's length
        bool rightJustified = false;
        bool bound = false;    // an old field supplies the value
        int offset = 0;        // where the value starts in the old record
        int sourceLength = 0;  // how many bytes of it
    };
    std::vector<Binding> bindings_;
    bool movesValues_ = false;
    int oldLength_ = 0;
    int newLength_ = 0;
};

// Converts the data file at dataPath into the new layout, written to the writer's temporary
// file (not committed). progress (when given) hears each record number once converted.
// False when the data file cannot be read or the output cannot be written.
[[nodiscard]] bool convertDataFile(const FieldDef* newForm, const FieldDef* oldForm, const std::string& dataPath,
                                   platform::AtomicFileWriter& out, const std::function<void(int)>& progress);

enum class FormSaveResult {
    Saved,     // the form was written (and the data file converted when it had to be)
    Declined,  // the rebuild was declined: nothing was written
    Failed,    // writing failed: nothing was changed, and the user was told
};

struct FormSaveOptions {
    // Hears each record number once converted (tests stop a save halfway with it).
    std::function<void(int record)> progress;
};

// Saves the designed layout (header first; its row and column become rows and columns) as
// the form of the race `name` in `folder` (ending in '/'), after the question "Okay to
// rebuild the database?" when the record layout changed.
FormSaveResult saveDesignedForm(FieldDef* layout, int rows, int columns, const std::string& folder,
                                const std::string& name, const FormSaveOptions& options = {});
