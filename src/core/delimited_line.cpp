/*
 * Cuts one line of delimited text into a linked list of fields in a single pass. Characters gather
 * in one buffer, a separator or line end turns the buffer into a list node, and a dropped status
 * value abandons the whole line.
 */
#include "core/delimited_line.h"

#include <strings.h>

namespace {

bool isDroppedStatus(const std::string& field) {
    return strcasecmp(field.c_str(), "WITHDRAWN") == 0 || strcasecmp(field.c_str(), "DEFERRED") == 0;
}

}  // namespace

LineListPtr split_delimited_line(std::string_view line, char separator, int statusColumn, int* dropped) {
    LineListPtr head;
    // Points at the link to fill next, first head and then the last node's next, so the first
    // field needs no special case.
    LineListPtr* tail = &head;
    std::string field;
    bool inQuotes = false;
    bool atLineEnd = false;
    int number = 0;

    // Ends the current field; false when the line is dropped.
    auto endField = [&]() {
        size_t start = field.find_first_not_of(' ');
        std::string value = start == std::string::npos ? std::string() : field.substr(start);
        field.clear();
        if (number++ == statusColumn && isDroppedStatus(value)) {
            if (dropped) ++*dropped;
            return false;
        }
        *tail = std::make_unique<LineList>(value);
        tail = &(*tail)->next;
        return true;
    };
    auto store = [&](char c) {
        if (field.size() < kMaxDelimitedFieldLength) field += c;
    };

    size_t i = 0;
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (inQuotes) {
            if (c == '"') {
                // Inside quotes, a""b is stored as a"b; the extra step over the second quote keeps
                // it from closing the group.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    store('"');
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else if (c != '\r' && c != '\n') {
                store(c);
            }
            continue;
        }
        if (c == '"') {
            inQuotes = true;
        } else if (c == separator) {
            if (!endField()) return nullptr;
        } else if (c == '\r' || c == '\n') {
            atLineEnd = true;
            break;
        } else {
            store(c);
        }
    }
    // Without a line end, a,b still has b in the buffer here, while a, has nothing left to add.
    if (atLineEnd || !field.empty()) {
        if (!endField()) return nullptr;
    }
    return head;
}
