#pragma once
// The results editor's imports that replace one list (Alt+F9 is Import Numbers > Replace), for
// the tests of both programs' editors: each one's key or menu command, the file it asks for and
// the word of its refusal where a place whose runner and time came from one read would part.

#include "racedb/results_editor_model.h"

#include <vector>

namespace qvtest {

struct ReplaceImport {
    const char* name;
    EditorKeyPress key;  // EditorKey::None: the menu's command
    EditorCommand command;
    EditorFileKind file;
    const char* refusal;
};

inline const std::vector<ReplaceImport>& replaceImports() {
    static const std::vector<ReplaceImport> imports = {
        {"Alt+F9", {EditorKey::F9, false, true}, EditorCommand::ImportNumbersReplace, EditorFileKind::Numbers,
         "Replacing the numbers with an import would part them"},
        {"Import Times > Replace", {}, EditorCommand::ImportTimesReplace, EditorFileKind::Times,
         "Replacing the times with an import would part them"},
    };
    return imports;
}

// The import by its key, or its command.
inline void runReplaceImport(ResultsEditorModel& m, const ReplaceImport& import) {
    if (import.key.key != EditorKey::None) (void)m.key(import.key);
    else (void)m.command(import.command);
}

}  // namespace qvtest
