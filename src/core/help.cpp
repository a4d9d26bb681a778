#include "core/help.h"

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "platform/file_access.h"
#include "platform/shell_open.h"

#include <chrono>

namespace {

// How soon the desktop says it found nothing to open the page with.
constexpr std::chrono::seconds kBrowserFoundWithin{20};

}  // namespace

std::string helpTopicPath(int topic) {
    return homePath + "help/" + (topic ? std::to_string(topic) : std::string("index")) + ".html";
}

void showHelpTopic(int topic) {
    std::string page = helpTopicPath(topic);
    if (!platform::fileExists(page)) {
        infoBox("Problem opening %s", page.c_str());
        return;
    }
    // The desktop's handler may find no browser: the person is told where the page is.
    const auto noBrowser = [page] {
        NOTICE(LOG_WARNING, QV_HERE, "No web browser could be started to show the help.\nThe page is %s",
               page.c_str());
    };
    if (!platform::shellOpen(page, kBrowserFoundWithin, noBrowser)) noBrowser();
}
