#include "racedb/line_list_ops.h"

#include <strings.h>

LineListPtr copyLineList(const LineList* list) {
    LineListPtr head;
    LineListPtr* slot = &head;
    for (; list; list = list->next.get()) {
        *slot = std::make_unique<LineList>(list->text);
        slot = &(*slot)->next;
    }
    return head;
}

void appendLineNode(LineListPtr& head, std::string_view text) {
    LineListPtr* slot = &head;
    while (*slot) slot = &(*slot)->next;
    *slot = std::make_unique<LineList>(text);
}

LineList* findLine(LineList* list, std::string_view text) {
    for (; list; list = list->next.get())
        if (list->text == text) return list;
    return nullptr;
}

LineList* findLineNoCase(LineList* list, std::string_view text) {
    for (; list; list = list->next.get())
        if (list->text.size() == text.size() && strncasecmp(list->text.data(), text.data(), text.size()) == 0)
            return list;
    return nullptr;
}

bool removeLine(LineListPtr& head, std::string_view text) {
    for (LineListPtr* slot = &head; *slot; slot = &(*slot)->next) {
        if ((*slot)->text != text) continue;
        LineListPtr rest = std::move((*slot)->next);
        *slot = std::move(rest);
        return true;
    }
    return false;
}
