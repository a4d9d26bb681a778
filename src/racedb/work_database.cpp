#include "racedb/work_database.h"

#include "core/paths.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"

std::unique_ptr<RecordEngine> newWorkDatabase() {
    RecordEngine* main = dbState().mainDatabase;
    if (!main) return nullptr;
    std::unique_ptr<RecordEngine> work;
    try {
        work = std::make_unique<RecordEngine>(raceFilePath("frm"), main);
    } catch (const char*) {
        return nullptr;
    }
    // What the race changed in the main form since it was read: search fields added at run
    // time, date fields named by the rules, fields tracked for the online services.
    for (FieldDef *f = work->form, *g = main->form; f && g; f = f->next, g = g->next) {
        if (!isDataField(f) || !isDataField(g)) continue;
        f->kind = g->kind;
        f->isDate = g->isDate;
        f->trackModified = g->trackModified;
    }
    setFieldOffsets(work.get(), main);
    work->defaultsBuffer = main->defaultsBuffer;
    return work;
}
