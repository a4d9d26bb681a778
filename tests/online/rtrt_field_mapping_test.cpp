// RTRT's profile fields mapped once per race folder: the reply's field list, the person's
// answers (a field, Ignore, Ignore all remaining fields, Cancel) and the mapping file.

#include "core/dictionary.h"
#include "core/json_text.h"
#include "online/downloads/rtrt_field_mapping.h"
#include "racedb/delimited_import.h"
#include "racedb/field_def.h"
#include "racedb/race_windows.h"
#include "support/scoped_install.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

Json::Value rtrtReply(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(parseJsonString(text, value)) << text;
    return value;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(RtrtFieldMapping, TheReplyNamesTheFieldsSeparatedByCommas) {
    EXPECT_EQ(rtrtProfileFields(rtrtReply(R"({"info":{"fields":"fname,lname,,bib"}})")),
              (std::vector<std::string>{"fname", "lname", "bib"}));
    EXPECT_EQ(rtrtProfileFields(rtrtReply(R"({"info":{"fields":7}})")), std::vector<std::string>{});
    EXPECT_FALSE(rtrtProfileFields(rtrtReply(R"({"error":"no info"})")).has_value());
    EXPECT_FALSE(rtrtProfileFields(rtrtReply("[1,2]")).has_value());
}

TEST(RtrtFieldMapping, TheAnswersGoIntoTheFileAndCancelWritesNothing) {
    FieldDef chosen;
    chosen.name = "BIB";
    using K = ImportFieldChoice::Kind;
    struct Case {
        const char* name;
        std::vector<K> answers;  // in turn, for the fields that ask
        RtrtMapping result;
        std::string file;
    };
    const Case cases[] = {
        {"a field, then Ignore", {K::Field, K::Ignore, K::Field}, RtrtMapping::Saved, "bib=BIB\nshoe=\nteam=BIB\n"},
        {"Ignore all remaining fields asks no more", {K::IgnoreAll}, RtrtMapping::Saved, "bib=\nshoe=\nteam=\n"},
        {"Cancel keeps no mapping", {K::Field, K::Cancel}, RtrtMapping::Cancelled, ""},
    };
    // The person's answers, in turn.
    struct Answers : RaceWindows {
        const std::vector<K>* answers = nullptr;
        FieldDef* chosen = nullptr;
        size_t asked = 0;
        ImportFieldChoice chooseImportField(const std::string&, FieldDef*) override {
            ImportFieldChoice choice;
            choice.kind = asked < answers->size() ? (*answers)[asked] : K::Cancel;
            if (choice.kind == K::Field) choice.field = chosen;
            ++asked;
            return choice;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const auto path = dir.path() / kRtrtFieldMappingFile;
        Answers person;
        person.answers = &c.answers;
        person.chosen = &chosen;
        qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), person);
        EXPECT_EQ(mapRtrtFields({"bib", "shoe", "team"}, nullptr, path.string()), c.result);
        EXPECT_EQ(person.asked, c.answers.size());
        EXPECT_EQ(fileText(path), c.file);
    }
}

}  // namespace
