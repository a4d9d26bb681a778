// The finish-line video set-up file of a listing: what is read back from files of every
// shape, what is written (six members in name order, "HH:MM:SS" clock strings) as Python's
// json module reads it, and a write that fails leaves the file as it was.

#include "listing/video_setup.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace qvtest {
namespace {

// %PAD% stands outside quotes, so a case can put a number or an array there, while %END% stays
// inside a string. The start clock "9:5:3" has no leading zeros, so the rows that expect 32,703
// seconds also check that one-digit parts are read.
const char* kSixMembers =
    "{\"youtube_video_id\":\"abcDEF12345\",\"play_start_padding_sec\":%PAD%,\"start_clock_time\":\"9:5:3\","
    "\"end_clock_time\":\"%END%\",\"start_clock_time_video_offset\":\"00:01:30\",\"column_header\":\"Clock time\"}";

// Both placeholders are five characters long, hence the 5. Each must occur in the template: with
// one missing, find gives npos and replace throws std::out_of_range.
std::string sixMembers(const std::string& pad, const std::string& end) {
    std::string text = kSixMembers;
    text.replace(text.find("%PAD%"), 5, pad);
    text.replace(text.find("%END%"), 5, end);
    return text;
}

TEST(VideoSetup, ReadsFilesOfEveryShape) {
    TempDir dir;
    VideoSetup defaults;
    VideoSetup full{"abcDEF12345", 10, 9 * 3600 + 5 * 60 + 3, 11 * 3600, 90, "Clock time"};
    VideoSetup oddPad = full;
    oddPad.paddingSeconds = 2;
    VideoSetup twoNumbers = full;
    twoNumbers.endClock = 0;
    struct Case {
        const char* name;
        std::string contents;  // empty: no file
        VideoSetup expected;
    };
    // Five members give the defaults although the id and the padding among them are well formed:
    // the count decides for the whole file. With six, a bad value costs only itself, so the array
    // [1] falls to a padding of 5 and the other five values stay.
    const Case cases[] = {
        {"no file", "", defaults},
        {"six members", sixMembers("10", "11:00:00"), full},
        {"a padding of 7 shows 2 seconds", sixMembers("7", "11:00:00"), oddPad},
        {"a clock of two numbers is midnight", sixMembers("10", "12:30"), twoNumbers},
        {"five members are ignored",
         "{\"youtube_video_id\":\"x\",\"play_start_padding_sec\":10,\"a\":1,\"b\":2,\"c\":3}", defaults},
        {"not JSON", "youtube", defaults},
        {"a member of the wrong type counts as absent", sixMembers("[1]", "11:00:00"),
         VideoSetup{"abcDEF12345", 5, 9 * 3600 + 5 * 60 + 3, 11 * 3600, 90, "Clock time"}},
    };
    for (const Case& c : cases) {
        std::string path = (dir.path() / "FINISH.VideoSetUp.txt").string();
        // The rows share one path, so the file of the row before goes first; removing a file that
        // is not there is no error.
        std::filesystem::remove(path);
        if (!c.contents.empty()) writeFile(path, c.contents);
        EXPECT_EQ(readVideoSetup(path), c.expected) << c.name;
    }
}

TEST(VideoSetup, WritesSixSortedMembersThatPythonReadsBack) {
    TempDir dir;
    std::string path = videoSetupPath(dir.folder(), "FINISH");
    EXPECT_EQ(path, dir.folder() + "FINISH.VideoSetUp.txt");
    // The end clock is the last second of the day, 86,399, and the header is longer than the 79
    // characters that are kept.
    VideoSetup setup{"abcDEF12345", 10, 9 * 3600 + 5 * 60 + 3, 23 * 3600 + 59 * 60 + 59, 0, std::string(100, 'h')};
    ASSERT_TRUE(writeVideoSetup(path, setup));
    std::string text = readFile(path);
    // start_clock_time is also the beginning of start_clock_time_video_offset, so it is searched
    // for with its closing quote. A name not found gives npos, which would pass as the last one;
    // the exact name list in the Python program catches that.
    size_t column = text.find("column_header"), end = text.find("end_clock_time"),
           pad = text.find("play_start_padding_sec"), start = text.find("\"start_clock_time\""),
           offset = text.find("start_clock_time_video_offset"), id = text.find("youtube_video_id");
    EXPECT_TRUE(column < end && end < pad && pad < start && start < offset && offset < id) << text;
    std::string program = path + ".py";
    writeFile(program,
              "import json, sys\n"
              "d = json.load(open(sys.argv[1]))\n"
              "assert sorted(d) == ['column_header', 'end_clock_time', 'play_start_padding_sec', 'start_clock_time',"
              " 'start_clock_time_video_offset', 'youtube_video_id'], d\n"
              "assert d['start_clock_time'] == '09:05:03', d\n"
              "assert d['end_clock_time'] == '23:59:59', d\n"
              "assert d['start_clock_time_video_offset'] == '00:00:00', d\n"
              "assert d['play_start_padding_sec'] == 10, d\n"
              "assert d['column_header'] == 'h' * 79, d\n"
              "assert d['youtube_video_id'] == 'abcDEF12345', d\n");
    EXPECT_EQ(std::system(("python3 '" + program + "' '" + path + "'").c_str()), 0) << text;
    VideoSetup back = readVideoSetup(path);
    setup.columnHeader.resize(79);
    EXPECT_EQ(back, setup);

    // A file that cannot be written is reported and the one there stays as it was.
    std::string blocked = (dir.path() / "FINISH.VideoSetUp.txt" / "inner.txt").string();
    // This path treats the file just written as a folder, so opening it fails whatever rights the
    // user has.
    std::string failure;
    EXPECT_FALSE(writeVideoSetup(blocked, setup, &failure));
    EXPECT_NE(failure, "");
    EXPECT_EQ(readFile(path), text);
}

}  // namespace
}  // namespace qvtest
