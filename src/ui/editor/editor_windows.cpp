/*
 * Keeps the list of open files as pairs of path and frame, and builds the editor frames of a main
 * window. Opening a path first looks for its frame in the list; otherwise a Child and an EditFile
 * are made, listed and shown. Each editor gets a profile whose hooks call back here, so closing
 * drops the entry and Save As moves it to the new path. The hooks go through a shared cell that
 * the destructor empties.
 */
#include "ui/editor/editor_windows.h"

#include "core/message_boxes.h"
#include "ui/base/child.h"
#include "ui/base/wx_ui_host.h"

#include <cstdio>
#include <filesystem>

namespace {

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

EditorWindows::EditorWindows(wxMDIParentFrame& frame, Profile profile, int menuResource)
    : frame_(frame), profile_(std::move(profile)), menuResource_(menuResource),
      self_(std::make_shared<EditorWindows*>(this)) {}

EditorWindows::~EditorWindows() { *self_ = nullptr; }

// Paths are compared as plain text, so two spellings of one file count as two files.
Child* EditorWindows::find(const std::string& path) const {
    for (const auto& [name, frame] : files_)
        if (name == path) return frame;
    return nullptr;
}

void EditorWindows::forget(const std::string& path) {
    for (auto it = files_.begin(); it != files_.end(); ++it)
        if (it->first == path) {
            files_.erase(it);
            return;
        }
}

// An untitled editor has no entry to find, so its frame is taken from the editor's parent; the
// first Save As is what lists it. The lookup must come before forget, which erases the entry.
void EditorWindows::rename(const std::string& from, const std::string& to, wxWindow* editor) {
    Child* frame = find(from);
    if (!frame && editor) frame = dynamic_cast<Child*>(editor->GetParent());
    forget(from);
    if (frame) files_.emplace_back(to, frame);
}

EditFileProfile EditorWindows::profileOf() {
    EditFileProfile profile = profile_ ? profile_() : EditFileProfile{};
    std::weak_ptr<EditorWindows*> self = self_;
    // The program's own closed hook still runs, after the entry is dropped; a renamed hook set by
    // the program is replaced below.
    profile.closed = [self, closed = std::move(profile.closed)](const std::string& path) {
        if (auto windows = self.lock(); windows && *windows) (*windows)->forget(path);
        if (closed) closed(path);
    };
    profile.renamed = [self](const std::string& from, const std::string& to, wxWindow* editor) {
        if (auto windows = self.lock(); windows && *windows) (*windows)->rename(from, to, editor);
    };
    return profile;
}

Child* EditorWindows::show(Child* child, EditFile* editor, int menuResource) {
    child->setWorkWindow(editor, editor);
    if (menuResource != 0) {
        // A named file's frame brings the Edit and Search menus (File/New's does not).
        registerEditFileMenu();
        child->menuResource = menuResource;
    }
    if (wxMDIChildFrame* active = frame_.GetActiveChild(); active && active->IsMaximized()) child->Maximize();
    child->Show();
    editor->text()->SetFocus();
    return child;
}

Child* EditorWindows::open(const std::string& path, bool listingLayout, bool create) {
    if (!fileExists(path)) {
        // Append mode creates a missing file but never truncates one that has appeared since the
        // check.
        FILE* made = create ? std::fopen(path.c_str(), "a") : nullptr;
        if (!made) {
            warningBox("File not found: %s", path.c_str());
            return nullptr;
        }
        std::fclose(made);
    }
    if (Child* open = find(path)) {
        open->Restore();
        open->Activate();
        open->SetFocus();
        return open;
    }
    auto* child = new Child(&frame_, WxUiHost::toWx(path));
    auto* editor = new EditFile(child, profileOf(), path, listingLayout);
    files_.emplace_back(path, child);
    return show(child, editor, menuResource_);
}

Child* EditorWindows::openNew() {
    // The number only goes up: after untitled1 is closed, the next is untitled2.
    ++untitled_;
    auto* child = new Child(&frame_, wxString::Format("untitled%d", untitled_));
    return show(child, new EditFile(child, profileOf(), "", false), 0);
}
