#include "ui/online/record_views_closing.h"

#include "core/debug_log.h"
#include "ui/base/child.h"
#include "ui/base/child_owner.h"
#include "ui/racedb/enter_window.h"

#include <set>
#include <vector>

void closeRecordViews(wxWindow* inside) {
    auto* frame = dynamic_cast<ChildOwner*>(inside ? wxGetTopLevelParent(inside) : nullptr);
    if (!frame) return;
    // A closed child may be gone at once: the list is read again after each, and none is
    // asked twice.
    std::set<const Child*> asked;
    const auto close = [frame, &asked](auto isView) {
        for (bool closed = true; closed;) {
            closed = false;
            for (Child* child : std::vector<Child*>(frame->children())) {
                if (asked.count(child) || child->IsBeingDeleted() || !isView(*child)) continue;
                DebugLog("closeRecordViews: %s", child->caption().c_str());
                asked.insert(child);
                child->Close(true);
                closed = true;
                break;
            }
        }
    };
    close([](const Child& c) { return dynamic_cast<EnterWindow*>(c.workWindow()) != nullptr; });
    close([](const Child& c) { return c.caption() == "Browse Database"; });
}
