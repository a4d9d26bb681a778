// The workstation's text editor: QVServer's editor over files of the server's race. A file is
// fetched into the work folder before it opens; a save (F10, "&Save File", or "Save File
// &As..." under the name chosen) needs the role's listings edit right, and the file written
// goes back to the server and race the editor was opened over (never to another the link
// reaches later) and its copy in the work folder is deleted. A save that stays on this
// workstation says so. The editors are the ones QVServer's Workspace opens
// (ui/editor/editor_windows.h): its File/New, Open File and the race's text files open them here
// too (the workstation's profile gives them to the Workspace).

#include "client/core/client_settings.h"
#include "client/core/file_requests.h"
#include "client/core/listing_file_requests.h"
#include "core/event_log.h"
#include "listing/listing_loader.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "core/protocol/file_replies.h"
#include "ui/base/child.h"
#include "ui/client/workstation.h"
#include "ui/editor/edit_file.h"
#include "ui/editor/editor_windows.h"
#include "ui/base/wx_ui_host.h"

#include <cstdio>
#include <strings.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

fs::path Workstation::workFolder() const { return connection_.workFolder(); }

EditFileProfile Workstation::editFileProfile() {
    EditFileProfile profile;
    profile.maySave = [this] {
        // Without a link the text is kept on this workstation (the save says so).
        if (!link() || link()->role().listings.edit != 0) return true;
        // The right is named in the status bar, as every refusal names it.
        setStatusText("Refused: the role \"%s\" lacks the right Listings: Edit (saving files).",
                      link()->roleName().c_str());
        infoBox("Your role does not allow you to save files.");
        return false;
    };
    // The editor's file goes back to the server and race it came from, and nowhere else.
    profile.saved = [this, origin = connection_.raceKey()](const std::string& path) { sendSavedFile(path, origin); };
    profile.openNamed = [this](const std::string& name, bool fromSelection) { openNamedFile(name, fromSelection); };
    profile.completionStart = 2;
    // The program's settings file edited here counts at once.
    profile.closed = [](const std::string& path) {
        if (strcasecmp(fs::path(path).filename().string().c_str(), "QV.PRO") == 0) LoadSettings();
    };
    return profile;
}

void Workstation::sendSavedFile(const std::string& path, const std::string& origin) {
    if (!isFile(path)) return;
    std::optional<std::string> name = protocol::bareFileName(path);
    if (!link() || !name || origin.empty()) {
        warningBox("%s was saved on this workstation only", path.c_str());
        return;
    }
    if (connection_.raceKey() != origin) {
        warningBox("%s was saved on this workstation only:\nthe race it came from (%s) is not open here now.",
                   path.c_str(), origin.c_str());
        return;
    }
    const FileStatus status = sendFile(*link(), path, *name);
    if (status != FileStatus::Ok) {
        // The text is kept here: a later save sends it again.
        logWrite(LOG_WARNING, __func__, __LINE__, *name + " was not sent to the server: " + fileStatusText(status));
        warningBox("%s was not saved on the server (%s).\nIt is kept on this workstation.", name->c_str(),
                   fileStatusText(status));
        return;
    }
    // The work folder's copy goes; a file the timer saved elsewhere is the timer's own.
    std::error_code error;
    if (fs::equivalent(fs::path(path).parent_path(), workFolder(), error)) fs::remove(path, error);
}

Child* Workstation::OpenEditFile(const std::string& path, bool listingLayout, bool create) {
    return editorWindows().open(path, listingLayout, create);
}

EditorWindows& Workstation::editorWindows() {
    // The editors both programs share, in the workstation's form.
    if (!editorWindows_) editorWindows_ = std::make_unique<EditorWindows>(*frame_, [this] { return editFileProfile(); });
    return *editorWindows_;
}

fs::path Workstation::fetchServerFile(const std::string& name) {
    const fs::path folder = workFolder();
    std::optional<std::string> bare = protocol::bareFileName(name);
    if (!link() || !bare) return {};
    // An older copy is not shown for a file the server no longer has.
    std::error_code error;
    fs::remove(folder / *bare, error);
    const FileStatus status = GetFile(*link(), name, folder);
    if (status != FileStatus::Ok) logWrite(LOG_INFO, __func__, __LINE__, name + ": " + fileStatusText(status));
    return folder / *bare;
}

void Workstation::editServerFile(const std::string& name) {
    const fs::path local = fetchServerFile(name);
    if (!local.empty()) (void)OpenEditFile(local.string(), true, false);
}

void Workstation::openNamedFile(const std::string& name, bool fromSelection) {
    if (!link()) return;
    if (fromSelection) {
        fs::path local = fetchServerFile(name);
        if (local.empty() || !isFile(local)) {
            std::optional<std::string> variant = CheckColorPriority(*link(), name);
            local = variant ? fetchServerFile(*variant) : fs::path();
        }
        if (local.empty() || !isFile(local)) return;
        // The editor holds the text from here on.
        (void)OpenEditFile(local.string(), true, false);
        std::error_code error;
        fs::remove(local, error);
        return;
    }
    fs::path local = fetchServerFile(name);
    if (local.empty()) return;
    if (!isFile(local))
        if (std::optional<std::string> variant = findLstVariant(local.string())) local = local.parent_path() / *variant;
    (void)OpenEditFile(local.string(), true, false);
}

