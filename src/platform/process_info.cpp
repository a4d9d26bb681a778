/*
 * Reads the link /proc/self/exe, which Linux points at the running program.
 */
#include "platform/process_info.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string executablePath() {
    char buf[PATH_MAX];
    // readlink adds no NUL, so the returned length marks the end.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace platform
