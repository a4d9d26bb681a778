#pragma once
#include <string>

// Opens help topic n: the page help/<n>.html under the home folder, or help/index.html for
// topic 0, in the desktop's browser. Shows "Problem opening %s" when there is no such page; a
// notice says where the page is when no browser could be started.
void showHelpTopic(int topic);
// The page that showHelpTopic opens for a topic.
std::string helpTopicPath(int topic);
