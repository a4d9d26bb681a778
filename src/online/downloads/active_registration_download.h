#pragma once
// Registrations of the Active service come through its own library (core/active_library.h),
// which writes them straight into the race's data file. The program hands it the stored
// login, the race's file path and, for the automatic download, the race's name and date;
// then reloads the records and tells the library's result code.

#include <functional>
#include <optional>
#include <string>

enum class ActiveDownloadMode { Manual = 1, Automatic = 2 };

// The texts the library's DownloadRegistrations takes, in its order.
struct ActiveDownloadArguments {
    std::string login;     // at most 31 characters
    std::string password;  // at most 31 characters
    std::string racePath;  // the race folder and name, without extension
    std::optional<std::string> raceName;  // automatic download only
    std::optional<std::string> raceDate;  // automatic download only: MM/DD/YY
};

// The arguments of a download; none (after a message) when the race's path is longer than
// the library takes, since a cut path would name another file.
std::optional<ActiveDownloadArguments> activeDownloadArguments(ActiveDownloadMode mode, const std::string& login,
                                                               const std::string& password);

// The box text of a non-zero result code of the library.
std::string activeResultText(int code);

// Loads the library, calls its download and reloads the race's records on success; the
// outcome is told in a box. `beforeWriting` runs once the library is there, just before it
// writes (the windows that show records close). False when nothing was downloaded.
[[nodiscard]] bool runActiveDownload(ActiveDownloadMode mode, const std::string& login, const std::string& password,
                                     const std::function<void()>& beforeWriting = {});
