#pragma once
// LineList: a singly linked list of text lines (listing files, chip-file names, e-mail
// addresses, form files kept before a redesign). Each node owns the rest of the chain; an
// empty list is a null head.

#include <memory>
#include <string>
#include <string_view>

struct LineList {
    std::unique_ptr<LineList> next;
    std::string text;
    // Line number in the source file (1-based); only the include loader fills it.
    int lineNumber = 0;

    LineList() = default;
    explicit LineList(std::string_view line) : text(line) {}
    // Frees the chain behind the node one node at a time, so long lists cannot exhaust the stack.
    ~LineList();
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;

    size_t length() const { return text.size(); }
};

using LineListPtr = std::unique_ptr<LineList>;

// Builds a list by appending at its tail.
struct LineListBuilder {
    LineListPtr head;
    LineList* tail = nullptr;
    int count = 0;

    void append(std::string text, int lineNumber = 0);
};

// Appends a copy of the text at the tail of the list (creating the head when it is null).
// 1 for a null text, else 0.
int appendLine(LineListPtr& head, const char* text);

// The file's lines, each up to 271 characters; null when the file is missing or empty.
LineListPtr loadLineList(const std::string& path);

// The lines of folder + name (name alone when the folder is empty), each up to 299
// characters. Trailing blanks of folder and name are ignored and a '/' goes between them
// unless the folder ends in one. A missing file gives null and a count of 0; an existing
// empty file gives one empty line and a count of 0.
LineListPtr readFileLines(std::string_view name, std::string_view folder, int& count);

// Writes folder + name (built as readFileLines does): each node's text with its trailing
// blanks removed (the texts are trimmed in place) and a line end, then a Ctrl-Z end mark.
// 1 when the file cannot be created, else 0.
int saveLineList(LineList* head, std::string_view name, std::string_view folder);

// Writes each text followed by a line end. When the file cannot be created, says so in a
// message box and writes nothing.
void writeLineList(const LineList* head, const std::string& path);
