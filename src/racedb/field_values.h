#pragma once
// FieldValueList: one set of values of a record, one per data field of a form in form
// order. Each value has room for its field's length + 1 characters (zero-filled when made);
// values are blank-padded to the length and need not be terminated before its last position.

#include <cstdio>
#include <string_view>
#include <vector>

struct FieldDef;

class FieldValueList {
public:
    FieldValueList() = default;
    // One zero-filled value per data field of the form.
    explicit FieldValueList(const FieldDef* form);

    int size() const { return static_cast<int>(slots_.size()); }
    bool empty() const { return slots_.empty(); }
    char* text(int i) { return storage_.data() + slots_[static_cast<size_t>(i)].start; }
    const char* text(int i) const { return storage_.data() + slots_[static_cast<size_t>(i)].start; }
    int length(int i) const { return slots_[static_cast<size_t>(i)].length; }
    // The value's characters up to its terminator, at most its length.
    std::string_view value(int i) const;

private:
    struct Slot {
        size_t start;
        int length;
    };
    std::vector<char> storage_;
    std::vector<Slot> slots_;
};

// One zero-filled value per data field.
inline FieldValueList newFieldValueList(const FieldDef* form) { return FieldValueList(form); }
// Fills every value with blanks to its length (terminated).
void blankValueList(FieldValueList& list);
// Copies each value of the source into the destination (cut or blank-padded to the
// destination's length, terminated); stops when either list ends.
void copyValues(FieldValueList& destination, const FieldValueList& source);
// One text line per value (characters beyond the length dropped); -1 when the file ended
// before every value was read, else 0.
int readValueLines(FILE* file, FieldValueList& list);
// Right-trims every value in place and writes it as one line.
void writeValueLines(FILE* file, FieldValueList& list);
