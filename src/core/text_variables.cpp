/*
 * Replaces %name% references in one left-to-right pass, with values from the custom dictionary
 * first and then from the built-in names. The short overload picks up the local time and the
 * current dictionary and hands both to the long one, which does the work. The shared state is the
 * dictionary pointer and the list of unresolved names, each behind its own mutex; the two locks
 * are never held together.
 */
#include "core/text_variables.h"

#include "core/dates.h"
#include "core/dictionary.h"
#include "core/race_paths.h"
#include "core/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

std::mutex variablesMutex;
// Readers take a shared_ptr copy, so a set that is replaced during an expansion stays alive until
// that expansion ends.
std::shared_ptr<const Dictionary> currentVariables;

std::mutex unresolvedMutex;
std::vector<std::string> unresolved;

constexpr size_t kMaxUnresolvedVariables = 32;

}  // namespace

std::string expandVariables(std::string_view text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::shared_ptr<const Dictionary> variables = customVariables();
    return expandVariables(text, variables.get(), local);
}

std::string expandVariables(std::string_view text, const Dictionary* variables, const std::tm& now) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        size_t percent = text.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, percent - i));
        size_t close = text.find('%', percent + 1);
        // A '%' with no partner is ordinary text: it is kept, and the next pass copies the rest.
        if (close == std::string_view::npos) {
            out += '%';
            i = percent + 1;
            continue;
        }
        // Both signs stay, so "50%% done" comes out unchanged.
        if (close == percent + 1) {
            out += "%%";
            i = percent + 2;
            continue;
        }
        std::string_view name = text.substr(percent + 1, close - percent - 1);
        if (variables) {
            if (std::optional<std::string> value = variables->get(name)) {
                // The value is not scanned again, because i moves past the closing '%': a '%'
                // inside a value comes out as it is.
                out += *value;
                i = close + 1;
                continue;
            }
        }
        {
            // Only the first names matter (the number prompt names the first); rules applied
            // record after record must not grow the list without end.
            std::lock_guard lock(unresolvedMutex);
            if (unresolved.size() < kMaxUnresolvedVariables &&
                std::find(unresolved.begin(), unresolved.end(), name) == unresolved.end())
                unresolved.emplace_back(name);
        }
        // name is a view with no NUL at its end, so the lengths are compared first and strncasecmp
        // is bounded.
        auto is = [&name](const char* word) {
            return name.size() == std::strlen(word) && strncasecmp(name.data(), word, name.size()) == 0;
        };
        // tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 is January 2025.
        const int year = now.tm_year + 1900, month = now.tm_mon + 1, day = now.tm_mday;
        char buffer[64];
        // The names the program knows come first, so "%date%" is a date, not an argument.
        if (is("date")) {
            out += formatDateAs(year, month, day, Settings.dateFormat);
        } else if (is("ISO Date")) {
            out += formatDateAs(year, month, day, 4);
        } else if (is("long date")) {
            static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
            std::snprintf(buffer, sizeof buffer, "%s %d, %d", kMonths[now.tm_mon % 12], day, year);
            out += buffer;
        } else if (is("time")) {
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
            out += buffer;
        } else if (is("iso time")) {
            std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
            out += buffer;
        } else if (is("race path")) {
            out += raceFolder;
        } else {
            const char c = text[percent + 1];
            // Only two characters are consumed, so the '%' taken for the closing one can open the
            // next reference. In "%1 of %2" the name is "1 of "; "%1" goes out and the scan
            // resumes at the blank, which leaves "%2" intact.
            if ((c >= 'a' && c <= 'j') || (c >= '0' && c <= '9')) {
                // Argument references and printf-like codes stay for later.
                out += '%';
                out += c;
                i = percent + 2;
                continue;
            }
            if (name.find("  ") != std::string_view::npos) {
                // Not a name: the '%' is dropped.
                i = percent + 1;
                continue;
            }
        }
        // Unknown names also end here and add nothing: "%zip%" vanishes, while "%club%" survives
        // because its c passes for an argument letter.
        i = close + 1;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::shared_ptr<const Dictionary> customVariables() {
    std::lock_guard lock(variablesMutex);
    return currentVariables;
}

void setCustomVariables(std::shared_ptr<const Dictionary> variables) {
    std::lock_guard lock(variablesMutex);
    currentVariables = std::move(variables);
}

std::vector<std::string> unresolvedVariables() {
    std::lock_guard lock(unresolvedMutex);
    return unresolved;
}

void clearUnresolvedVariables() {
    std::lock_guard lock(unresolvedMutex);
    unresolved.clear();
}
