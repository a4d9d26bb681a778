#pragma once
// The lines of the "TCP Connections" list: every device row of the external timers with its
// port and event, and under a row that listens for devices each connection its listener
// holds. Empty when there is no device row. UI thread (the rows belong to it).

#include <string>
#include <vector>

std::vector<std::string> deviceConnectionLines();
