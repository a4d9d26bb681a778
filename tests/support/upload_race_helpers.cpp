#include "support/upload_race_helpers.h"

#include "core/json_text.h"

#include <cstdlib>

namespace qvtest {

namespace {

const std::vector<FormField> kFields{{"Bib", 0x39, 5},   {"Name", 0x15, 20}, {"Email", 0x05, 30}, {"Event", 0x15, 6},
                                     {"Shirt", 0x05, 4}, {"RegId", 0x05, 10}, {"pid", 0x05, 10}};

}  // namespace

std::vector<UploadEntrant> uploadFixtureEntrants() {
    return {{"1", "Ann O'Neil", "ann+tri@example.org", "5K", "M", "", ""},
            {"2", "Bob, \"JR\"", "bob@example.org", "10K", "L", "", ""},
            {"3", "Gone Away", "gone@example.org", "5K", "S", "", ""},
            {"4", "Carol Caf\xe9", "carol@example.org", "", "XS", "", ""},
            {"5", "Dan", "dan@example.org", " 5k", "M", "", ""}};
}

RaceOptions uploadRaceOptions(const std::vector<UploadEntrant>& entrants, const std::vector<int>& deleted) {
    std::string data = recordImage(kFields, {"0"});
    int n = 1;
    for (const UploadEntrant& e : entrants) {
        bool gone = false;
        for (int d : deleted) gone |= d == n;
        data += recordImage(kFields, {e.bib, e.name, e.email, e.event, e.shirt, e.regId, e.pid}, gone);
        ++n;
    }
    RaceOptions options;
    options.fixture.clear();
    options.name = "UPL";
    options.form = formText(kFields);
    options.data = data;
    return options;
}

std::string uploadRecordOf(const SessionRace& race, int n) {
    size_t length = 2;
    for (const FormField& f : kFields) length += static_cast<size_t>(f.length);
    const std::string data = readFile(race.path("DTA"));
    return data.size() >= (static_cast<size_t>(n) + 1) * length ? data.substr(static_cast<size_t>(n) * length, length)
                                                                 : std::string();
}

std::string uploadFieldOf(const std::string& record, const std::string& label) {
    size_t offset = 0;
    for (const FormField& f : kFields) {
        if (label == f.label) {
            std::string v = record.substr(offset, static_cast<size_t>(f.length));
            const size_t a = v.find_first_not_of(' ');
            return a == std::string::npos ? "" : v.substr(a, v.find_last_not_of(' ') - a + 1);
        }
        offset += static_cast<size_t>(f.length);
    }
    return {};
}

void writeUploadRaceFiles(const SessionRace& race, const std::string& raceId) {
    race.write("RunSignUp_fields_mapping.ini",
               "first_name=Name\nemail=Email\nbib_num=Bib\nregistration_id=RegId\nevent_name=Event\n"
               "T-shirt size=Shirt\n");
    race.write("RunSignUpRace.txt",
               R"({"race":{"race_id":")" + raceId +
                   R"(","name":"Spring Run","next_date":"06/01/2030","events":[{"event_id":"111","name":"5K"},)"
                   R"({"event_id":"222","name":"10K"}],"questions":[{"question_id":77,"question_text":"T-shirt size  ",)"
                   R"("question_type_code":"R","responses":[{"response":"M","response_id":701},{"response":"L","response_id":702}]}]}})");
}

Json::Value pythonReads(const TempDir& dir, const std::string& script, const std::string& file) {
    writeFile(dir / "read.py", script);
    const std::string out = (dir / "read.json").string();
    const std::string command =
        systemPython() + " " + (dir / "read.py").string() + " '" + file + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0) return Json::Value();
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::string text = readFile(out);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return Json::Value();
    return value;
}

}  // namespace qvtest
