/*
 * Finds the handler of a command id by walking from the object's own table through its bases, so a
 * derived entry hides a base entry with the same id.
 */
#include "core/response_table.h"

#include <algorithm>

const CommandTarget::Entry* CommandTarget::Table::find(int id) const {
    for (const Table* t = this; t; t = t->base)
        for (const Entry& e : t->entries)
            if (e.id == id) return &e;
    return nullptr;
}

std::vector<int> CommandTarget::Table::ids() const {
    std::vector<int> out;
    for (const Table* t = this; t; t = t->base)
        for (const Entry& e : t->entries)
            if (std::find(out.begin(), out.end(), e.id) == out.end()) out.push_back(e.id);
    return out;
}

bool CommandTarget::respond(int id) {
    const Entry* e = responseTable().find(id);
    if (!e) return false;
    (this->*(e->handler))();
    return true;
}

const CommandTarget::Table& DialogModel::dialogTable() {
    // Static because derived tables may keep a pointer to it as their base.
    static const Table table{on(kOk, &DialogModel::CmOk), on(kCancel, &DialogModel::CmCancel)};
    return table;
}
