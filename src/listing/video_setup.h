#pragma once
// The finish-line video set-up of a listing: which video, how much of it to show before a
// finish, the race clock range it covers and where in the video that range starts, and the
// heading of the time column. Kept as a small JSON file beside the listing.

#include <optional>
#include <string>

struct VideoSetup {
    std::string videoId;
    int paddingSeconds = 5;  // 2, 5 or 10
    int startClock = 0;      // seconds from midnight
    int endClock = 3600;
    int videoOffset = 0;
    std::string columnHeader;
    bool operator==(const VideoSetup&) const = default;
};

inline constexpr size_t kVideoTextLength = 79;

// The file of a listing: the race folder, the listing's name and ".VideoSetUp.txt".
std::string videoSetupPath(const std::string& folder, const std::string& listingName);
// The file's set-up; the defaults when it is missing, unreadable or has five members or fewer.
VideoSetup readVideoSetup(const std::string& path);
// Writes the six members (texts cut to 79 characters). False with the reason when the file
// could not be written; a file already there then stays as it was.
bool writeVideoSetup(const std::string& path, const VideoSetup& setup, std::string* failure = nullptr);

// "H:M:S" as seconds of the day; nullopt unless three numbers are given.
std::optional<int> parseClockText(const std::string& text);
// "HH:MM:SS".
std::string clockText(int seconds);
// The pre-roll choices: 2, 5 and 10 seconds at positions 0, 1 and 2; other seconds give 0.
int paddingPosition(int seconds);
int paddingSecondsAt(int position);
