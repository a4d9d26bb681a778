#include "listing/output_viewers.h"

#include "core/settings.h"
#include "platform/shell_open.h"

#include <filesystem>

namespace {

// The viewer starts on its own; a name relative to the current folder is made whole.
std::string wholePath(const std::string& file) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(file, error);
    return error ? file : path.string();
}

}  // namespace

bool openInExternalEditor(const std::string& file) {
    const std::string editor = Settings.externalEditor.empty() ? std::string("xdg-open") : Settings.externalEditor;
    return platform::spawnDetached({editor, wholePath(file)});
}

bool openInBrowser(const std::string& file) { return platform::shellOpen(wholePath(file)); }
