/*
 * Saves a designed form and, where needed, rewrites the race's data file to match it. The old form
 * is read back from disk and compared with the new layout; if records must change, each one is
 * converted through bindings that tie a new field to the old field of the same label. The order of
 * the file steps keeps form and data together: old data copied to .DDD, new data prepared aside,
 * old form kept as .FFF, then data and form replaced in turn, with the copy put back if the form
 * cannot be written.
 */
#include "racedb/form_save.h"

#include "core/event_log.h"
#include "core/line_list.h"
#include "core/message_boxes.h"
#include "platform/file_access.h"
#include "racedb/form_file.h"
#include "racedb/validation_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char kDeletedMark = '\\';

std::vector<const FieldDef*> dataFields(const FieldDef* form) {
    std::vector<const FieldDef*> out;
    for (; form; form = form->next)
        if (isDataField(form)) out.push_back(form);
    return out;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// Comparing lengths alone misses two fields of equal length that changed places; the converter
// finds that by their labels.
bool recordsNeedConversion(const FieldDef* newForm, const FieldDef* oldForm) {
    return dataLayoutChanged(newForm, oldForm) || RecordConverter(newForm, oldForm).movesValues();
}

bool dataLayoutChanged(const FieldDef* a, const FieldDef* b) {
    std::vector<const FieldDef*> x = dataFields(a), y = dataFields(b);
    if (x.size() != y.size()) return true;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i]->length != y[i]->length) return true;
    return false;
}

RecordConverter::RecordConverter(const FieldDef* newForm, const FieldDef* oldForm) {
    oldLength_ = recordLength(oldForm);
    newLength_ = recordLength(newForm);
    for (const FieldDef* f = newForm; f; f = f->next) {
        if (!isDataField(f)) continue;
        Binding b;
        b.length = f->length > 0 ? f->length : 0;
        b.rightJustified = f->rightJustified();
        const FieldDef* label = f->prev;
        if (label && label->kind == kKindLabel && label->text) {
            const FieldDef* oldLabel = findFieldInList(const_cast<FieldDef*>(oldForm), label->text);
            const FieldDef* source = oldLabel ? oldLabel->next : nullptr;
            if (isDataField(source)) {
                int offset = 0;
                size_t index = 0;
                // With old fields of 5, 20 and 3 characters, the third starts at offset 25 and has
                // index 2.
                for (const FieldDef* g = oldForm; g && g != source; g = g->next)
                    if (isDataField(g)) offset += g->length, ++index;
                // bindings_.size() is the index of the new field being bound, so a difference
                // means that the value changes its place in the order. A field without an old
                // match does not get here, so a renamed label alone asks for no conversion.
                if (index != bindings_.size() || (b.rightJustified && !source->rightJustified())) movesValues_ = true;
                // A right-justified value has its blanks on the left, so a shorter field drops
                // characters there: from 8 to 5, the first 3 are skipped and the last 5 kept.
                int skip = source->rightJustified() && source->length > b.length ? source->length - b.length : 0;
                b.bound = true;
                b.offset = offset + skip;
                b.sourceLength = std::max(0, source->length - skip);
            }
        }
        bindings_.push_back(b);
    }
}

std::string RecordConverter::convert(std::string_view oldRecord) const {
    std::string out;
    out.reserve(static_cast<size_t>(newLength_));
    for (const Binding& b : bindings_) {
        const size_t length = static_cast<size_t>(b.length);
        if (!b.bound) {
            out.append(length, ' ');
            continue;
        }
        std::string value;
        if (static_cast<size_t>(b.offset) < oldRecord.size())
            value = std::string(oldRecord.substr(static_cast<size_t>(b.offset), static_cast<size_t>(b.sourceLength)));
        // A value ends at its terminator, as the record buffers hold it.
        value.resize(strnlen(value.c_str(), value.size()));
        for (char& c : value)
            if (static_cast<unsigned char>(c) < ' ') c = ' ';
        // A value that starts with the deleted mark is not shifted, so the mark stays its first
        // character. Otherwise the blanks move to the left: in a field of 5, 12 followed by three
        // blanks becomes three blanks followed by 12.
        if (b.rightJustified && (value.empty() || value[0] != kDeletedMark)) {
            // Cut before the padding is worked out, so that length - value.size() cannot go below
            // zero.
            if (value.size() > length) value.resize(length);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            out.append(length - value.size(), ' ');
            out += value;
        } else {
            value.resize(length, ' ');
            out += value;
        }
    }
    // A record keeps its state: deleted stays deleted, live stays live.
    if (!out.empty()) {
        // The state is taken from the first character of the old record, since the first new field
        // may come from elsewhere in it or be blank.
        const bool deleted = !oldRecord.empty() && oldRecord[0] == kDeletedMark;
        if (deleted) out[0] = kDeletedMark;
        else if (out[0] == kDeletedMark) out[0] = ' ';
    }
    out += "\r\n";
    return out;
}

// The existing data file is only read here; committing the new one is left to the caller.
bool convertDataFile(const FieldDef* newForm, const FieldDef* oldForm, const std::string& dataPath,
                     platform::AtomicFileWriter& out, const std::function<void(int)>& progress) {
    std::unique_ptr<FILE, FileCloser> in(platform::openFile(dataPath, "rb"));
    if (!in || !out.isOpen()) return false;
    RecordConverter converter(newForm, oldForm);
    const size_t length = static_cast<size_t>(converter.oldRecordLength());
    std::string record(length, '\0');
    for (int n = 0;; ++n) {
        size_t got = std::fread(record.data(), 1, length, in.get());
        // A short read is either the end of the file or a read error, and only ferror tells them
        // apart.
        if (got < length) {
            // A partial record at the end is not a record of the race; it stays in the copy.
            if (std::ferror(in.get())) return false;
            break;
        }
        if (!out.write(converter.convert(record))) return false;
        if (progress) progress(n);
    }
    return true;
}

FormSaveResult saveDesignedForm(FieldDef* layout, int rows, int columns, const std::string& folder,
                                const std::string& name, const FormSaveOptions& options) {
    const std::string base = folder + name;
    const std::string formPath = platform::resolveExistingPath(base + ".frm");
    const std::string dataPath = platform::resolveExistingPath(base + ".DTA");
    const std::string copyPath = platform::resolveExistingPath(base + ".DDD");

    int count = 0;
    // Read before writeFormFile replaces the file, since these lines become the .FFF copy of the
    // old form.
    LineListPtr oldFormLines = readFileLines(name + ".frm", folder, count);
    if (layout) {
        layout->row = rows;
        layout->col = columns;
    }
    FormPtr oldLayout(readFormFile(formPath));
    const bool rebuild =
        layout && oldLayout && recordsNeedConversion(layout, oldLayout.get()) && platform::fileExists(dataPath);
    // Declining returns before any file is written. Without an old form or a data file there is
    // nothing to rebuild, and the question is not asked.
    if (rebuild && yesNoBox("Okay to rebuild the database?") != 'Y') return FormSaveResult::Declined;

    // Everything new is made in temporary files first; the renames come last.
    platform::AtomicFileWriter newData(dataPath);
    if (rebuild) {
        // The data file is restored from this copy when the form cannot be written, so the copy
        // has to succeed before anything is replaced.
        if (!platform::copyFileAtomically(dataPath, copyPath)) {
            warningBox("Can't open database file %s", copyPath.c_str());
            return FormSaveResult::Failed;
        }
        if (!convertDataFile(layout, oldLayout.get(), dataPath, newData, options.progress)) {
            logWrite(LOG_ERROR, __func__, __LINE__, "The data file could not be converted: " + dataPath);
            warningBox("Can't rebuild the database file %s.\nThe old data file is kept.", dataPath.c_str());
            return FormSaveResult::Failed;
        }
    }
    if (saveLineList(oldFormLines.get(), name + ".FFF", folder) != 0) {
        warningBox("Can't write the form file %s.", (base + ".FFF").c_str());
        return FormSaveResult::Failed;
    }
    if (rebuild && !newData.commit()) {
        warningBox("Can't rebuild the database file %s.\nThe old data file is kept.", dataPath.c_str());
        return FormSaveResult::Failed;
    }
    if (!writeFormFile(formPath, layout)) {
        // The data file must match the form that describes it.
        if (rebuild && !platform::copyFileAtomically(copyPath, dataPath))
            logWrite(LOG_ERROR, __func__, __LINE__, "The old data file could not be put back from " + copyPath);
        warningBox("Can't write the form file %s.", formPath.c_str());
        return FormSaveResult::Failed;
    }
    writeValidationFile(platform::resolveExistingPath(base + ".val.xml"), layout);
    return FormSaveResult::Saved;
}
