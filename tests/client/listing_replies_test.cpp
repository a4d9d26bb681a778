// The workstation's reading of listing replies where the forms are easy to get wrong: a
// message text that holds separators, a word without its fields, a browse count that is no
// count, the names of output files, and the length of an answer the server reads.

#include "core/protocol/listing_replies.h"

#include <gtest/gtest.h>

namespace {

using namespace protocol;
using Kind = ListingMessage::Kind;

TEST(ListingReplies, MessagesAreReadByTheirWordAndTheirTextsKeptWhole) {
    struct Case {
        const char* message;
        Kind kind;
        std::vector<std::string> fields;
        int count;
        bool badCount;
    };
    const Case cases[] = {
        {"error|Stop here?|really", Kind::Error, {"Stop here?|really"}, 0, false},
        {"warn|", Kind::Warn, {""}, 0, false},
        {"error", Kind::OutputFile, {"error"}, 0, false},
        {"query|?Per page|RECORDS/PAGE", Kind::Query, {"?Per page", "RECORDS/PAGE"}, 0, false},
        {"IndexBrowse|3", Kind::IndexBrowse, {"3"}, 3, false},
        {"IndexBrowse|-1", Kind::IndexBrowse, {"-1"}, 0, true},
        {"RemoveDupsBrowse|3x", Kind::RemoveDupsBrowse, {"3x"}, 0, true},
        {"RemoveDupsBrowse|2000000", Kind::RemoveDupsBrowse, {"2000000"}, 0, true},
        {"NAK:no", Kind::Refused, {"no"}, 0, false},
        {"ACK", Kind::End, {}, 0, false},
        {"ACKNOWLEDGED.txt", Kind::OutputFile, {"ACKNOWLEDGED.txt"}, 0, false},
        {"LiveResultsEx", Kind::LiveResults, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ListingMessage m = parseListingMessage(c.message);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.fields, c.fields);
        EXPECT_EQ(m.count, c.count);
        EXPECT_EQ(m.badCount, c.badCount);
    }
}

TEST(ListingReplies, OutputNamesBecomeBareNamesOrAreRefused) {
    struct Case {
        const char* name;
        std::optional<std::string> local;
    };
    const Case cases[] = {
        {"/tmp/desk1.QVTMP$$$.TXT", "QVTMP$$$.TXT"},
        {"desk1.QVTMP$$$.HTML", "QVTMP$$$.HTML"},
        // A DESTINATION file comes under its bare name, whatever the run's output.
        {"/race/results.txt", "results.txt"},
        {"..\\..\\x.txt", "x.txt"},
        {"C:", std::nullopt},
        {"/race/", std::nullopt},
        {"name\nwith.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localOutputName(c.name, outputKind(c.name)), c.local);
    }
}

TEST(ListingReplies, AnAnswerIsCutToWhatTheServerReadsOfIt) {
    struct Case {
        const char* question;
        size_t limit;
    };
    const Case cases[] = {
        {"querystr|||.Prompt|?Your name", 35},
        {"querystr|Placeholder|[NAME];[TIME]|Place|", 48},
        {"querystr|||.include|?Which file", 80},
        {"querystr|Title|Second|EMAIL TO|?Address", 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        EXPECT_EQ(queryAnswerLimit(parseListingMessage(c.question)), c.limit);
    }
}

}  // namespace
