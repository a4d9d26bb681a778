// Text files in the Workspace's editors (ui/editor/editor_windows.h): what the commands and the
// work windows open.

#include "ui/base/child.h"
#include "ui/editor/editor_windows.h"
#include "ui/workspace.h"

Child* Workspace::findEditFile(const std::string& path) const { return editors_->find(path); }

Child* Workspace::openEditFile(const std::string& path, bool listingLayout, bool create) {
    return editors_->open(path, listingLayout, create);
}
