/*
 * Edits a form held as a doubly linked list of labels and data fields behind a header. A click
 * sets the cursor point and the current element; new, pasted and moved elements get row, column
 * and position first and are then linked in by ascending position, which the overlap check relies
 * on. Moves are a cut followed by a paste, so they pass through the clipboard. The list order also
 * carries meaning: a field takes its name from the label right before it, and checkForSave settles
 * those names once its checks have passed.
 */
#include "racedb/form_layout.h"

#include "core/message_boxes.h"
#include "core/ui_host.h"

#include <algorithm>
#include <strings.h>

namespace {

constexpr int kNewFieldLength = 5;
constexpr int kNewFieldMinColumn = 7;
constexpr uint8_t kNewFieldAttribute = 0x70;
constexpr uint8_t kLabelAttribute = 0x17;
constexpr size_t kNewLabelLength = 31;
constexpr size_t kLabelTextLength = 79;
// A drop moves one cell right and down at a time; a layout never holds this many elements.
constexpr int kDropSteps = 10000;

bool isLabel(const FieldDef* e) { return e && e->kind == kKindLabel; }

bool meets(const LayoutRect& a, const LayoutRect& b) {
    return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

std::string trimmedRight(std::string text) {
    text.resize(text.find_last_not_of(' ') == std::string::npos ? 0 : text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

const char* labelName(const FieldDef* field) {
    const FieldDef* before = field ? field->prev : nullptr;
    return isLabel(before) ? before->text : nullptr;
}

FormLayout::FormLayout(FormPtr layout, CellSize cellSize, int gridColumns, int gridRows)
    : cell(cellSize), columns(gridColumns), rows(gridRows), layout_(std::move(layout)) {
    if (!layout_) {
        layout_.reset(new FieldDef);
        layout_->kind = kKindHeader;
        layout_->row = rows;
        layout_->col = columns;
        layout_->setText("");
    }
    for (FieldDef* e = firstElement(); e; e = e->next) {
        // readFormFile lets a name point into the text of the label before it; an own copy keeps
        // the name valid when that label is edited or deleted.
        if (e->name) e->setOwnName(std::string(e->name));
        if (isDataField(e)) e->flags |= kFlagDataField;
        else e->flags &= ~kFlagDataField;
        e->editControl = nullptr;
        e->labelControl = nullptr;
        refreshRect(e);
    }
}

// With cells of 8 x 16, an element at row 2, column 10, length 5 gets left 82, top 32, right 126,
// bottom 48. The 4 extra pixels reach past the start of column 15, whose left is 122, and
// overlapsOther has to allow for that.
LayoutRect FormLayout::rectOf(const FieldDef& e) const {
    LayoutRect r;
    r.left = e.col * cell.width + 2;
    r.top = e.row * cell.height;
    r.right = r.left + e.length * cell.width + 4;
    r.bottom = r.top + cell.height;
    return r;
}

void FormLayout::refreshRect(FieldDef* e) { e->layoutRect = rectOf(*e); }

FieldDef* FormLayout::elementAt(LayoutPoint p) const {
    for (FieldDef* e = firstElement(); e; e = e->next) {
        if (!e->layoutRect) continue;
        const LayoutRect& r = *e->layoutRect;
        if (r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom) return e;
    }
    return nullptr;
}

void FormLayout::setCursor(LayoutPoint p) {
    cursorPoint = p;
    current = elementAt(p);
    if (marked != current) marked = current;
}

void FormLayout::recomputePositions() {
    for (FieldDef* e = layout_.get(); e; e = e->next) e->position = e->row * columns + e->col + 1;
}

// The position must be set before the call, and the list must be in ascending order. The header's
// own position is not compared, so the header stays first.
void FormLayout::insertElement(FieldDef* e) {
    modified = true;
    FieldDef* after = layout_.get();
    while (after->next && after->next->position <= e->position) after = after->next;
    e->prev = after;
    e->next = after->next;
    if (after->next) after->next->prev = e;
    after->next = e;
    refreshRect(e);
}

// Frees nothing: the caller must still hold the pointer and take over the element. Row, column and
// rectangle are cleared, so a caller that needs the old place must work it out first, as
// moveCurrent does.
void FormLayout::unlink(FieldDef* e) {
    if (e->prev) e->prev->next = e->next;
    if (e->next) e->next->prev = e->prev;
    e->prev = e->next = nullptr;
    e->layoutRect.reset();
    e->position = e->row = e->col = 0;
}

std::unique_ptr<FieldDef> FormLayout::copyElement(const FieldDef& e) const {
    auto copy = std::make_unique<FieldDef>();
    copy->kind = e.kind;
    copy->attribute = e.attribute;
    copy->entryNumber = e.entryNumber;
    copy->textColour = e.textColour;
    copy->backColour = e.backColour;
    copy->flags = e.flags;
    copy->isDate = e.isDate;
    copy->typeAhead = e.typeAhead;
    copy->isTime = e.isTime;
    copy->maxValue = e.maxValue;
    copy->minValue = e.minValue;
    copy->caseRule = e.caseRule;
    copy->searchLength = e.searchLength;
    copy->length = e.length;
    if (e.text) copy->setText(e.text);
    if (e.name) copy->setOwnName(e.name);
    copy->templateText = e.templateText;
    copy->allowedValues = e.allowedValues;
    return copy;
}

FieldDef* FormLayout::newField() {
    auto* f = new FieldDef;
    f->length = kNewFieldLength;
    f->searchLength = kNewFieldLength;
    f->kind = kTypeAny;
    f->attribute = kNewFieldAttribute;
    f->flags = kFlagDataField;
    f->textColour = newTextColour;
    f->backColour = newBackColour;
    f->row = cursorPoint.y / cell.height;
    f->col = std::max(kNewFieldMinColumn, cursorPoint.x / cell.width);
    f->position = f->row * columns + f->col + 1;
    insertElement(f);
    return f;
}

void FormLayout::newFieldClosed(FieldDef* field, bool ok) {
    if (ok) {
        refreshRect(field);
        FieldDef* before = field->prev;
        if (isDataField(before) || (before && (before->kind & kKindHeader))) {
            auto* label = new FieldDef;
            label->setText(field->name ? field->name : "");
            label->length = static_cast<int>(label->textStore.size());
            label->row = field->row;
            // A field at column 20 named CITY gets its label at 20 - 4 - 1 = 15, with column 19
            // free between them. The smaller position puts the label ahead of the field, on the
            // side where labelName looks for it.
            label->col = field->col - label->length - 1;
            label->position = label->row * columns + label->col + 1;
            label->attribute = kLabelAttribute;
            label->kind = kKindLabel;
            label->textColour = newTextColour;
            label->backColour = newBackColour;
            insertElement(label);
        } else if (before) {
            refreshRect(before);
        }
    }
    modified = true;
}

void FormLayout::newLabel() {
    std::optional<std::string> text = ui::uiHost().inputLine("Input", "Enter text of label", "", kNewLabelLength);
    if (text) {
        auto* label = new FieldDef;
        label->setText(trimmedRight(text->substr(0, kNewLabelLength)));
        label->length = static_cast<int>(label->textStore.size());
        label->row = cursorPoint.y / cell.height;
        label->col = cursorPoint.x / cell.width;
        label->position = label->row * columns + label->col + 1;
        label->attribute = kLabelAttribute;
        label->kind = kKindLabel;
        label->textColour = newTextColour;
        label->backColour = newBackColour;
        insertElement(label);
        current = label;
    }
    modified = true;
}

void FormLayout::properties() {
    FieldDef* e = elementAt(cursorPoint);
    if (!e) {
        infoBox("Not a field.  x: %d, y: %d", cursorPoint.x, cursorPoint.y);
        return;
    }
    if (e->flags & kFlagDataField) {
        if (!editField || !editField(*e)) return;
        refreshRect(e);
        if (e->prev && e->prev != header()) refreshRect(e->prev);
        modified = true;
        return;
    }
    std::optional<std::string> text =
        ui::uiHost().inputLine("Input", "Label name", e->text ? e->text : "", kLabelTextLength);
    if (!text) return;
    // readFormFile drops a label without text, so the field after it would lose this label as its
    // name.
    if (text->empty()) {
        infoBox("Cannot have a zero-length label");
        return;
    }
    e->setText(text->substr(0, kLabelTextLength));
    e->length = static_cast<int>(e->textStore.size());
    refreshRect(e);
    if (isDataField(e->next)) e->next->setOwnName(e->textStore);
    modified = true;
}

void FormLayout::copy() {
    if (!current) return;
    modified = true;
    clipboard_ = copyElement(*current);
}

void FormLayout::cut() {
    if (!current) return;
    modified = true;
    if (current == marked) marked = nullptr;
    // Unlinked first, so that the list no longer reaches the element when the clipboard becomes
    // its owner; the clipboard's former element is freed.
    unlink(current);
    clipboard_.reset(current);
    current = nullptr;
}

void FormLayout::remove() {
    if (!current) return;
    modified = true;
    if (current == marked) marked = nullptr;
    unlink(current);
    delete current;
    current = nullptr;
}

void FormLayout::paste() {
    // Only the clicked point is tested; a wide element may still run into its neighbour, which
    // checkForSave reports.
    if (elementAt(cursorPoint)) {
        infoBox("Can't paste over an existing field");
        return;
    }
    pasteAt(cursorPoint);
}

void FormLayout::pasteAt(LayoutPoint p) {
    if (!clipboard_) return;
    modified = true;
    std::unique_ptr<FieldDef> copy = copyElement(*clipboard_);
    copy->row = p.y / cell.height;
    // A point right of the grid wraps within its row: with 80 columns and cells 8 wide, x = 656 is
    // column 82, stored as 2.
    copy->col = columns > 0 ? (p.x / cell.width) % columns : p.x / cell.width;
    copy->position = copy->row * columns + copy->col + 1;
    current = copy.release();
    insertElement(current);
}

bool FormLayout::overlapsOther(LayoutRect r, const FieldDef* except) const {
    // For length 5 at column 10 and cells 8 wide, the right edge moves from 126 to 118, so an
    // element at column 15 (left 122) is clear and one at column 14 (left 114) is met. The other
    // rectangle keeps its extra pixels, so an element ending in column 9 (right 86) does meet the
    // left edge at 82.
    r.right -= cell.width;
    for (const FieldDef* e = firstElement(); e; e = e->next) {
        if (e == except || !e->layoutRect) continue;
        if (meets(r, *e->layoutRect)) return true;
    }
    return false;
}

bool FormLayout::moveCurrent(int dx, int dy, LayoutRect client) {
    recomputePositions();
    if (!current) return false;
    LayoutRect c = rectOf(*current);
    c.left += dx * cell.width;
    c.right += dx * cell.width;
    c.top += dy * cell.height;
    c.bottom += dy * cell.height;
    if (overlapsOther(c, current)) return false;
    if (c.left < client.left || c.top < client.top || c.right > client.right || c.bottom > client.bottom) return false;
    modified = true;
    // The tests above work on a shifted rectangle, because cut clears the element's place. The
    // paste makes a new element, so pointers to the old one must be replaced by current; the old
    // one stays in the clipboard.
    cut();
    pasteAt({c.left, c.top});
    marked = current;
    return true;
}

void FormLayout::dropCurrent(LayoutRect r) {
    if (!current) return;
    // Adding half a cell before the division rounds to the nearest cell: with cells 8 wide, a left
    // edge of 43 becomes 40 and 45 becomes 48. A rectangle dragged beyond the left or top edge
    // starts at 0.
    const int x = std::max(0, (cell.width / 2 + r.left) / cell.width * cell.width);
    const int y = std::max(0, (cell.height / 2 + r.top) / cell.height * cell.height);
    r.right += x - r.left;
    r.bottom += y - r.top;
    r.left = x;
    r.top = y;
    for (int step = 0; step < kDropSteps && overlapsOther(r, current); ++step) {
        r.left += cell.width;
        r.right += cell.width;
        r.top += cell.height;
        r.bottom += cell.height;
    }
    cut();
    pasteAt({r.left, r.top});
    marked = current;
}

void FormLayout::resize(int clientWidth, int clientHeight) {
    if (cell.width > 0) columns = clientWidth / cell.width;
    if (cell.height > 0) rows = clientHeight / cell.height + 2;
    recomputePositions();
}

FieldDef* FormLayout::findOverlap() {
    // Comparing neighbours is enough because the list ascends by position. Positions run on from
    // row to row: with 80 columns, length 5 at row 0, column 78 spans 79 to 83 and so hits an
    // element at row 1, column 0, position 81.
    for (FieldDef* e = firstElement(); e && e->next; e = e->next) {
        if (e->next->position < e->position + e->length) {
            overlapFirst_ = e;
            overlapSecond_ = e->next;
            return e;
        }
    }
    return nullptr;
}

bool FormLayout::checkForSave() {
    recomputePositions();
    overlapFirst_ = overlapSecond_ = nullptr;
    if (findOverlap()) {
        const char* name = overlapFirst_->name ? overlapFirst_->name : overlapSecond_->name;
        if (name) infoBox("Field %s overlaps another field\nor is off screen.%s", name, "\nGo back and fix.");
        else infoBox("Fields overlap.%s", "\nGo back and fix.");
        return false;
    }
    // The names that the saved form gives its fields.
    for (FieldDef* a = firstElement(); a; a = a->next) {
        if (!isDataField(a)) continue;
        // Names are taken from the labels and not from the name member, because the form file
        // stores only the labels' texts.
        const char* nameA = labelName(a);
        for (FieldDef* b = a->next; b; b = b->next) {
            if (!isDataField(b)) continue;
            const char* nameB = labelName(b);
            if (nameA && nameB && strcasecmp(nameA, nameB) == 0) {
                warningBox("Error: Two fields have same name:\n %s", nameA);
                return false;
            }
            // A field without a label is refused when the element right before it is a data field
            // with a label; the message uses that label to show the place.
            const char* before = isDataField(b->prev) ? labelName(b->prev) : nullptr;
            if (!nameB && before) {
                warningBox("Error: The field after %s has no label.", before);
                return false;
            }
        }
    }
    // Reached only after the checks have passed, so a failed check leaves the names as they were.
    for (FieldDef* f = firstElement(); f; f = f->next) {
        if (!isDataField(f)) continue;
        if (const char* name = labelName(f)) f->setOwnName(name);
        else f->name = nullptr;
    }
    return true;
}
