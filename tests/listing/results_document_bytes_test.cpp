// The results document is written as it is made, without a tree of values for its rows: its
// bytes stay those the program wrote before (the documents in tests/fixtures/listing were
// written by the tree's writer), compact and, for the editor, indented; and what jsoncpp
// writes for the document read back.

#include "listing_race_helpers.h"

#include "core/json_text.h"
#include "core/race_state.h"
#include "listing/listing_online_hooks.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>

namespace qvtest {
namespace {

void setRecordField(RecordEngine& db, int record, const char* label, const std::string& value) {
    FieldDef* field = db.findField(label)->next;
    ASSERT_EQ(db.ReadRec(record, true), 0);
    std::string text = value;
    text.resize(static_cast<size_t>(field->length), ' ');
    std::memcpy(field->entryText, text.data(), text.size());
    ASSERT_EQ(db.WriteRec(record), 0);
    put_search_keys(record, db.form, db.entryBuffer);
}

// The document with its time of writing and the program's version masked.
std::string masked(const std::string& document) {
    static const std::regex stamp("\"datetime\"( : |:)\"[^\"]*\"");
    static const std::regex origin("\"origin\"( : |:)\"Quoravel: [^\"]*\"");
    return std::regex_replace(std::regex_replace(document, stamp, "\"datetime\"$1\"-\""), origin,
                              "\"origin\"$1\"Quoravel: -\"");
}

// Names that a JSON text must escape or keep as they are, a registration id to each runner
// but one, and a listing with every kind of cell the rows hold.
std::string runDocument(ListingRace& race, bool toEditor) {
    setRecordField(race.db(), 2, "Name", "O\"Brien \\ Mary\t");
    setRecordField(race.db(), 1, "Name", std::string("Ann \x01\x1f Caf\xe9 \x93Q\x94"));
    setRecordField(race.db(), 5, "City", "/slash\x7f");
    writeFile(race.path("RunSignUp_fields_mapping.ini"), "registration_id=Age\n");
    setRecordField(race.db(), 4, "Age", "");
    raceState().onlineSystem = kPlatformRunSignUp;
    const std::string listing = line("HEADER") + "   5K \"Results\"\n  Second line\n.end\n" +
                                line("OUTPUT FORMAT", "JSON") + line("DESTINATION", "doc.json") + line("EVENT", "5K") +
                                line("PLACE") + line("DIVISION PLACE", "Div") + line("PACE", "3.1") +
                                line("TIME DIFFERENCE") + line("FIELD", "Name") + line("FIELD", "Age") +
                                line("FIELD", "City");
    // The editor's run writes into the run's temporary file.
    const std::string document =
        race.runWith(LocalListingHost::instance(), "DOC.lst", listing, toEditor ? "QVTMP$$$.TXT" : "doc.json", toEditor);
    raceState().onlineSystem = 0;
    return document;
}

const char* const kFixtures = QV_FIXTURES_DIR "/listing/";

TEST(ListingResultsDocumentBytes, TheDocumentKeepsTheBytesOfTheTreesWriter) {
    for (const bool toEditor : {false, true}) {
        SCOPED_TRACE(toEditor ? "for the editor" : "compact");
        ListingRace race;
        const std::string document = runDocument(race, toEditor);
        const std::string expected = std::string(kFixtures) + (toEditor ? "document_styled.json" : "document.json");
        if (std::getenv("QV_WRITE_DOCUMENT_FIXTURES")) writeFile(expected, document);
        EXPECT_EQ(masked(document), masked(readFile(expected)));
        // jsoncpp writes the same bytes for the document read back.
        Json::Value read;
        ASSERT_TRUE(parseJsonString(document, read));
        Json::StreamWriterBuilder builder;
        builder["indentation"] = toEditor ? "   " : "";
        builder["emitUTF8"] = true;
        EXPECT_EQ(document, Json::writeString(builder, read) + "\n");
        ASSERT_EQ(read["segments"][0]["rows"].size(), 6u);
        EXPECT_EQ(read["segments"][0]["row_registration_ids"][0].asInt(), 33);
        EXPECT_TRUE(read["segments"][0]["row_registration_ids"][4].isNull());
    }
}

}  // namespace
}  // namespace qvtest
