#include "core/help.h"

#include "core/app_globals.h"
#include "core/message_boxes.h"
#include "platform/file_access.h"
#include "platform/shell_open.h"

std::string helpTopicPath(int topic) {
    return homePath + "help/" + (topic ? std::to_string(topic) : std::string("index")) + ".html";
}

void showHelpTopic(int topic) {
    std::string page = helpTopicPath(topic);
    if (!platform::fileExists(page) || !platform::shellOpen(page)) infoBox("Problem opening %s", page.c_str());
}
