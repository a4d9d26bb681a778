#pragma once
#include <string>

namespace platform {

// The absolute path of the running program file, or empty.
std::string executablePath();

}  // namespace platform
