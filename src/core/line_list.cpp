/*
 * Loads text files into linked lists of lines, extends such lists and writes them back. Loading
 * goes through LineListBuilder, which remembers the tail, so each append takes constant time. Both
 * savers write through an atomic writer, and their result depends on its final commit.
 */
#include "core/line_list.h"

#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"

#include <cstdio>

namespace {

// Both sizes count the terminator, hence one character less per line.
constexpr size_t kLoadLineSize = 272;  // lines of up to 271 characters
constexpr size_t kFileLineSize = 300;  // lines of up to 299 characters
constexpr char kEndMark = 0x1A;

std::string_view trimTrailingBlanks(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// "lists " and "a.txt" give "lists/a.txt"; a folder of blanks only gives the bare name, with no
// leading '/'.
std::string joinFolderAndName(std::string_view name, std::string_view folder) {
    folder = trimTrailingBlanks(folder);
    name = trimTrailingBlanks(name);
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// Reads every line of the file into a new list; the count of lines read goes to `count`.
LineListPtr readLines(FILE* file, size_t size, int& count) {
    LineListBuilder lines;
    std::string line;
    while (readLine(line, size, file)) lines.append(line);
    count = lines.count;
    // The move is required: head is a member, which a return statement does not move by itself,
    // and a unique_ptr cannot be copied.
    return std::move(lines.head);
}

}  // namespace

void LineListBuilder::append(std::string text, int lineNumber) {
    auto node = std::make_unique<LineList>();
    node->text = std::move(text);
    node->lineNumber = lineNumber;
    // Taken before the move below, which leaves node null. The tail only points; ownership stays
    // with the chain from head.
    LineList* added = node.get();
    if (tail) tail->next = std::move(node);
    else head = std::move(node);
    tail = added;
    ++count;
}

LineList::~LineList() {
    // Each step detaches the following node before the current one is destroyed, so that node's
    // own destructor finds an empty next and the recursion stays one level deep.
    std::unique_ptr<LineList> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

int appendLine(LineListPtr& head, const char* text) {
    if (!text) return 1;
    // Walks the links rather than the nodes, so an empty list needs no special case: the slot is
    // then head itself. Every call walks the whole list.
    LineListPtr* slot = &head;
    while (*slot) slot = &(*slot)->next;
    *slot = std::make_unique<LineList>(text);
    return 0;
}

LineListPtr loadLineList(const std::string& path) {
    FILE* file = platform::openFile(path, "rb");
    if (!file) return nullptr;
    int count = 0;
    LineListPtr head = readLines(file, kLoadLineSize, count);
    std::fclose(file);
    return head;
}

LineListPtr readFileLines(std::string_view name, std::string_view folder, int& count) {
    count = 0;
    FILE* file = platform::openFile(joinFolderAndName(name, folder), "rb");
    if (!file) return nullptr;
    LineListPtr head = readLines(file, kFileLineSize, count);
    std::fclose(file);
    // Tells an empty file from a missing one, which returned null above. The count stays 0, so it
    // does not equal the number of nodes here.
    if (!head) head = std::make_unique<LineList>();
    return head;
}

int saveLineList(LineList* head, std::string_view name, std::string_view folder) {
    std::string path = platform::resolveExistingPath(joinFolderAndName(name, folder));
    platform::AtomicFileWriter writer(path);
    if (!writer.isOpen()) return 1;
    for (LineList* node = head; node; node = node->next.get()) {
        // Shortens the caller's own text, which is why head is not const, unlike in writeLineList.
        node->text.resize(trimTrailingBlanks(node->text).size());
        writer.write(node->text);
        writer.write("\n");
    }
    writer.write(std::string_view(&kEndMark, 1));
    // Also gives 1 when the file was opened but the commit failed.
    return writer.commit() ? 0 : 1;
}

void writeLineList(const LineList* head, const std::string& path) {
    platform::AtomicFileWriter writer(platform::resolveExistingPath(path));
    // Texts go out as they are, trailing blanks included, and no end mark follows.
    for (const LineList* node = head; node && writer.isOpen(); node = node->next.get()) {
        writer.write(node->text);
        writer.write("\n");
    }
    if (!writer.commit()) yesNoBox("Problem creating file:\n%s\nPress any key", path.c_str());
}
