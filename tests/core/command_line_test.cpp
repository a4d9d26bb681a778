/*
 * Checks how the program's arguments become a race path and a startup listing, and how the home
 * folder is found from the program's path. The first argument is the program itself and is passed
 * over.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    const char* race;
    const char* startup;
};

// A folder after the file is put in front of it, with a slash added only when missing. The startup
// option is known in either case and at either end; another word with a slash, such as "/debug",
// counts as a path.
const CommandLineCase kCommandLines[] = {
    {"one race path", {"/opt/qv/qvserver", "/races/Run5k.frm"}, "/races/Run5k.frm", ""},
    {"file then folder", {"qvserver", "Run5k.frm", "/races"}, "/races/Run5k.frm", ""},
    {"folder with slash", {"qvserver", "Run5k.frm", "/races/"}, "/races/Run5k.frm", ""},
    {"startup first", {"qvserver", "/STARTUP=awards.lst", "/races/Run5k.frm"}, "/races/Run5k.frm", "awards.lst"},
    {"startup last", {"qvserver", "/races/Run5k.frm", "/startup=awards.lst"}, "/races/Run5k.frm", "awards.lst"},
    {"last startup wins", {"qvserver", "/startup=a.lst", "/Startup=b.lst"}, "", "b.lst"},
    {"other slash options are arguments", {"qvserver", "/debug"}, "/debug", ""},
    {"further arguments ignored", {"qvserver", "a.frm", "/r", "extra"}, "/r/a.frm", ""},
    {"nothing", {"qvserver"}, "", ""},
};

TEST(CommandLine, RaceAndStartupListing) {
    for (const auto& c : kCommandLines) {
        CommandLine cl = parseCommandLine(c.args);
        EXPECT_EQ(cl.race, c.race) << c.name;
        EXPECT_EQ(cl.startup, c.startup) << c.name;
    }
}

// The folder keeps its final slash. The name must match as a whole, though not in case; otherwise
// the result is empty, as for a test program.
TEST(CommandLine, HomeFolderOnlyForTheProgramsOwnName) {
    EXPECT_EQ(findHomePath("/opt/Timing/qvserver"), "/opt/Timing/");
    EXPECT_EQ(findHomePath("/opt/Timing/QVSERVER"), "/opt/Timing/");
    EXPECT_EQ(findHomePath("/opt/Timing/qvserver-old"), "");
    EXPECT_EQ(findHomePath("/opt/Timing/test_core"), "");
}

}  // namespace
