#include "ui/base/work_window.h"

bool eventTableHasCommand(const wxEventTable* table, int id) {
    for (; table; table = table->baseTable) {
        for (const wxEventTableEntry* e = table->entries; e->m_fn; ++e) {
            if (e->m_eventType != wxEVT_MENU) continue;
            if (e->m_lastId == wxID_ANY ? e->m_id == id : id >= e->m_id && id <= e->m_lastId) return true;
        }
    }
    return false;
}
