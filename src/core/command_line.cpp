/*
 * Separates the startup option from the plain arguments, then makes the race path from the plain
 * ones; the home folder is cut from the program's path.
 */
#include "core/command_line.h"

#include "platform/settings_store.h"

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    std::vector<std::string> plain;
    constexpr std::string_view option = "/startup=";
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() >= option.size() && platform::equalsNoCase(std::string_view(a).substr(0, option.size()), option))
            cl.startup = a.substr(option.size());
        else plain.push_back(a);
    }
    // From three plain arguments on, the first two count and the others are ignored.
    if (plain.size() == 1) {
        cl.race = plain[0];
    } else if (plain.size() >= 2) {
        std::string folder = plain[1];
        // An empty folder gets no slash, which would otherwise move the race to the root folder.
        if (!folder.empty() && folder.back() != '/') folder += '/';
        cl.race = folder + plain[0];
    }
    return cl;
}

std::string findHomePath(const std::string& programPath, const std::string& programName) {
    size_t slash = programPath.rfind('/');
    std::string file = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    // A bare program name without a slash gives no folder, even when the name matches.
    if (!platform::equalsNoCase(file, programName) || slash == std::string::npos) return {};
    return programPath.substr(0, slash + 1);
}
