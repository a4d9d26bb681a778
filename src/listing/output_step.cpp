// The output step of a listing run: the closing actions a listing may name instead of output
// (UPDATE ALL ENTRIES, SYSTEM COMMAND, DOWNLOAD FROM, PROCESS INI FILE, SYNC TO RACE.INI,
// TOTAL into a field), the choice of the writer of the normal output, and the UPLOAD TO step
// that sends the selected records to a registration service.

#include "core/dictionary.h"
#include "core/text_files.h"
#include "core/ui_host.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_run.h"
#include "listing/listing_run_flags.h"
#include "listing/run_listing_file.h"
#include "platform/shell_open.h"
#include "racedb/entry_records.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"
#include "racedb/record_engine.h"

#include <chrono>
#include <thread>

namespace {

// A command line split into words; double quotes group words with blanks.
std::vector<std::string> commandWords(const std::string& line) {
    // Quotes only switch the grouping and are not kept: copy "my file.txt" out gives the three
    // words copy, my file.txt and out. A quote left open runs to the end of the line.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word as begun even if nothing follows, so that "" becomes an empty argument
            // instead of vanishing.
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Only blanks are cut, not tabs; a text of blanks alone gives an empty string.
std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

constexpr const char* kNoRegistrationId = "You don't have a \"registration_id\" field\nor a field mapped to it.";

}  // namespace

// Only the first action that applies is carried out, so the order of the tests decides when a
// listing names several. The normal output is written only when none applies. The value returned
// is the member result, which uploadStep may have set to 0.
int ListingRun::outputStep() {
    if (def.updateAllEntries) {
        Enter::UpdateAllEntries();
        uploadStep();
        return result;
    }
    if (!def.systemCommand.empty()) {
        // The command runs without a shell: its words are the program and its arguments.
        std::vector<std::string> argv = commandWords(def.systemCommand);
        // A command of blanks alone has no words and counts as failed without starting anything. A
        // failure is told to the user but leaves result as it was.
        int status = argv.empty() ? -1 : platform::runAndWait(argv);
        if (status != 0) runner.host().info("Problem executing \"" + def.systemCommand + "\"");
        return result;
    }
    // Each non-zero value takes the place of the normal output, though only 1 starts a download.
    if (prt.downloadFrom != 0) {
        if (prt.downloadFrom == 1) listingOutputs().ctLiveDownload();
        return result;
    }
    // One of the two names is enough to come here, so that pellmarkAwardsUpload can tell the user
    // which one is missing.
    if (!def.pellmarkAwards.empty() || !def.pellmarkResult.empty()) {
        pellmarkAwardsUpload();
        return result;
    }
    if (!def.iniFile.empty()) {
        Enter::process_ini(def.iniFile);
        return result;
    }
    if (def.syncToRaceIni) {
        syncRegistrationIds();
        uploadStep();
        return result;
    }
    if (def.totalColumn && def.totalDatabaseField) {
        // When totalToDatabase returns true the step ends without an upload.
        if (totalToDatabase()) return result;
        uploadStep();
        return result;
    }
    normalOutput();
    uploadStep();
    return result;
}

// Chooses between printed records, a JSON results document and drawn results pages. A null places
// pointer tells the writers that there are no overall places.
void ListingRun::normalOutput() {
    const std::vector<int>* places = overallPlaces.empty() ? nullptr : &overallPlaces;
    auto records_ = [&] {
        if (output) runner.print_records(def, records, output, previousGroup, noPlaces, places);
    };
    auto resultsOrRecords = [&] {
        if (prt.externalReportTo == 12) {
            if (output) runner.build_results_json(def, records, noPlaces);
        } else {
            records_();
        }
    };
    // Tested first, so a listing mailed to addresses is written as records even where results
    // pages would be drawn or external report 12 would build JSON.
    if (!prt.emailTo.empty() || !prt.emailCc.empty() || !prt.emailBcc.empty()) {
        records_();
    } else if (output && drawsResultsPages()) {
        // A proportional-font listing for the printer or the preview: drawn results pages.
        listingOutputs().resultsPages({def, records, previousGroup, noPlaces, places, prt, db, prt.preview});
    } else {
        resultsOrRecords();
    }
}

// Sends the selected records to the service that prt.uploadTo picks. Zero leaves everything
// untouched; another value clears result, even when it is not one of the kinds handled below.
void ListingRun::uploadStep() {
    const int kind = prt.uploadTo;
    if (kind == 0) return;
    result = 0;
    if (kind != 1 && kind != 3 && kind != 5 && kind != 7 && kind != 10 && kind != 11) return;
    // Closing flushes what the listing wrote before an upload starts. The pointer is cleared so
    // that later tests of output do not use a closed stream.
    if (output) {
        std::fclose(output);
        output = nullptr;
    }
    ListingOutputs& outputs = listingOutputs();
    if (kind == 1) {
        outputs.ctLiveRegistrations(def.destination, records, db);
    } else if (kind == 10) {
        outputs.registrationUpload(def.destination, records, db, "", "", false);
    } else if (kind == 11) {
        outputs.xactRegistrations(def.destination, records, db);
    } else {
        // Kinds 3, 5 and 7 end up here and need both an event and at least one record; otherwise
        // the user is told and nothing is sent.
        if (def.runSignUpEvent.empty()) {
            runner.host().info("You must specify which event using\n'RunSignUp Event' command");
            return;
        }
        if (records.empty()) {
            runner.host().info("No registrations to upload.");
            return;
        }
        ui::UiHost& wait = ui::uiHost();
        wait.openWaitDialog("Please wait.");
        wait.setWaitLine(2, "RunSignUp upload to " + def.runSignUpEvent);
        wait.setWaitLine(1, "Number uploaded: " + std::to_string(records.size()));
        outputs.registrationUpload("RunSignUpJsonUpload.txt", records, db, def.runSignUpEvent, "", true);
        // Keeps the wait dialog on the screen for at least a second, however fast the upload
        // returns.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        wait.closeWaitDialog();
    }
}

// Collects the registration id of each live record and passes the list to storeRegistrationIds.
// The field is found through the mapping file, which names it under "registration_id"; when the
// field cannot be used, the user is told and nothing is stored.
void ListingRun::syncRegistrationIds() {
    const std::string path = raceFiles().openForReading("RunSignUp_fields_mapping.ini");
    if (path.empty()) {
        runner.host().info(kNoRegistrationId);
        return;
    }
    Dictionary mapping(path);
    std::optional<std::string> name = mapping.get("registration_id");
    FieldDef* label = name ? db.findField(trimmed(*name)) : nullptr;
    // The mapping gives the name of the label; the field that holds the data is the next one after
    // it.
    FieldDef* field = label ? label->next : nullptr;
    if (!isDataField(field)) {
        runner.host().info(kNoRegistrationId);
        return;
    }
    if (field->searchLength <= 0 || !field->isSearchField()) {
        runner.host().info("registration_id field must be a search field");
        return;
    }
    // One slot per record number. Records that are not live or cannot be read keep an empty slot,
    // so an index in the list stays the record number.
    std::vector<std::string> ids(static_cast<size_t>(N));
    std::string buffer;
    for (int i = 0; i < N; ++i) {
        if (!isLive(i)) continue;
        // Refilled for each record, with one byte more than the field for the terminator, so no
        // text of the record before remains.
        buffer.assign(static_cast<size_t>(field->length) + 1, '\0');
        if (db.ReadFieldBuffer(i, field, buffer.data())) continue;
        std::string value = buffer.c_str();
        // The id is cut to the length of the search key before it is trimmed: with a length of 6,
        // "1234567" becomes "123456".
        if (value.size() > static_cast<size_t>(field->searchLength))
            value.resize(static_cast<size_t>(field->searchLength));
        ids[static_cast<size_t>(i)] = trimmed(value);
    }
    listingOutputs().storeRegistrationIds(ids);
}

// Checks that both listings are named and that the run was started as custom results, telling the
// user what is lacking. Only then does runPellmarkAwards do the work.
void ListingRun::pellmarkAwardsUpload() {
    if (def.pellmarkAwards.empty()) {
        runner.host().info("Could not find an AWARDS file. Upload to Pellmark aborted");
        return;
    }
    if (def.pellmarkResult.empty()) {
        runner.host().info("Could not find a RESULTS file. Upload to Pellmark aborted");
        return;
    }
    if (!listingRunFlags().customResults) {
        runner.host().info("To upload awards to Pellmark, please right click and send Custom Results To... Online.");
        return;
    }
    runPellmarkAwards(*this);
}
