// The help pages the programs open are shipped beside them: the contents and a page for each
// topic a window's F1 or Help button opens, the contents linking to every page.

#include "core/app_globals.h"
#include "core/help.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(HelpPages, EveryTopicAWindowOpensIsBesideTheProgramsAndInTheContents) {
    struct Topic {
        int number;
        const char* window;
    };
    // Topic 0 is the contents page itself. The numbers are what helpTopicPath takes, and the
    // window text only labels a failure through SCOPED_TRACE.
    const Topic topics[] = {
        {0, "Help > Contents, F1 of the main window"}, {1002, "the logon dialog"},
        {1015, "the database browser"},                 {1038, "the screen designer"},
        {1050, "data entry"},                           {1051, "the results editor"},
        {1054, "the event dialogs"},                    {1059, "External Timers"},
        {1080, "the internal timer"},                   {1087, "the text editor"},
        {1088, "the listings window"},                  {1108, "Preferences"},
        {1116, "the push button"},                      {1130, "the race simulator"},
        {1150, "the Active dialog"},                    {1151, "the race window"},
        {2006, "the clients and roles tables"},
    };
    const std::string kept = homePath;
    // helpTopicPath takes no folder, so the global homePath is pointed at the built programs
    // before the first lookup, and the old value is put back at the end for later tests. The value
    // ends in a slash.
    homePath = std::string(QV_BINARY_DIR) + "/bin/";
    const std::string contents = qvtest::readFile(helpTopicPath(0));
    for (const Topic& t : topics) {
        SCOPED_TRACE(t.window);
        const fs::path page = helpTopicPath(t.number);
        ASSERT_TRUE(fs::exists(page)) << page << " is not beside the programs";
        const std::string text = qvtest::readFile(page);
        EXPECT_NE(text.find("<title>"), std::string::npos);
        if (t.number != 0) {
            // The link must hold the bare file name between quotes, so contents and pages have to
            // lie in one folder. Topic 0 is left out of both link checks, because the contents
            // need no link to themselves or back.
            EXPECT_NE(contents.find("href=\"" + page.filename().string() + "\""), std::string::npos)
                << "the contents do not link to " << page.filename();
            EXPECT_NE(text.find("href=\"index.html\""), std::string::npos) << "no way back to the contents";
        }
    }
    homePath = kept;
}

}  // namespace
