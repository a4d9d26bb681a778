// The screen designer's rebuild of the data file: records of an old form's layout converted
// into a new form's. The input is the old form, the new form and the data file, split at the
// first two form feeds after the forms' own (each form ends with one).

#include "fuzz_support.h"

#include "platform/atomic_file.h"
#include "racedb/field_def.h"
#include "racedb/form_file.h"
#include "racedb/form_save.h"

namespace {

// The text up to and including the next form feed (the whole rest when there is none).
std::string_view takeForm(std::string_view& text) {
    size_t end = text.find('\f');
    std::string_view form = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(form.size());
    return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    std::string_view text = qvfuzz::textOf(data, size);
    race.write("OLD.frm", takeForm(text));
    race.write("NEW.frm", takeForm(text));
    race.write("OLD.DTA", text);
    FormPtr oldForm{readFormFile(race.path("OLD.frm"))};
    FormPtr newForm{readFormFile(race.path("NEW.frm"))};
    if (!oldForm || !newForm) return 0;
    (void)dataLayoutChanged(newForm.get(), oldForm.get());
    if (!recordsNeedConversion(newForm.get(), oldForm.get())) return 0;
    platform::AtomicFileWriter out(race.path("NEW.DTA"));
    if (convertDataFile(newForm.get(), oldForm.get(), race.path("OLD.DTA"), out, nullptr)) (void)out.commit();
    return 0;
}
