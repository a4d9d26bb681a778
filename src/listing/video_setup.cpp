// Reading and writing a listing's finish-line video set-up file.

#include "listing/video_setup.h"

#include "core/json_files.h"
#include "core/json_number.h"

#include <cstdio>
#include <filesystem>

// Nothing is put between folder and name, so the folder must end with its separator.
std::string videoSetupPath(const std::string& folder, const std::string& listingName) {
    return folder + listingName + ".VideoSetUp.txt";
}

std::optional<int> parseClockText(const std::string& text) {
    int h = 0, m = 0, s = 0;
    // Single digits are accepted, and text after the third number is ignored. "1:02:03" gives
    // 3723.
    if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) != 3) return std::nullopt;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

std::string clockText(int seconds) {
    char text[16];
    // Hours wrap at a full day, so 90000 seconds is written as 01:00:00.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

int paddingPosition(int seconds) { return seconds == 5 ? 1 : seconds == 10 ? 2 : 0; }

// Together with paddingPosition this maps any number of seconds to an allowed choice: 7 has
// position 0 and becomes 2.
int paddingSecondsAt(int position) { return position == 1 ? 5 : position == 2 ? 10 : 2; }

VideoSetup readVideoSetup(const std::string& path) {
    VideoSetup setup;
    std::error_code error;
    // The error code overload reports a failed check as false instead of throwing, which leads to
    // the defaults.
    if (!std::filesystem::exists(path, error)) return setup;
    Json::Value file = readJson(path);
    // The size is checked before any lookup, because looking up an absent name on this non-const
    // value adds a null member.
    if (!file.isObject() || file.size() <= 5) return setup;
    // A member of another type than expected counts as absent.
    auto text = [&](const char* name, std::string& into) {
        if (file[name].isString()) into = file[name].asString();
    };
    auto clock = [&](const char* name, int& into) {
        // An absent clock keeps its default, but a string that does not parse sets it to 0.
        if (file[name].isString()) into = parseClockText(file[name].asString()).value_or(0);
    };
    text("youtube_video_id", setup.videoId);
    if (const std::optional<int> padding = jsonNumber<int>(file["play_start_padding_sec"]))
        setup.paddingSeconds = paddingSecondsAt(paddingPosition(*padding));
    clock("start_clock_time", setup.startClock);
    clock("end_clock_time", setup.endClock);
    clock("start_clock_time_video_offset", setup.videoOffset);
    text("column_header", setup.columnHeader);
    return setup;
}

bool writeVideoSetup(const std::string& path, const VideoSetup& setup, std::string* failure) {
    Json::Value file(Json::objectValue);
    file["youtube_video_id"] = setup.videoId.substr(0, kVideoTextLength);
    // The padding is normalized on writing as well, so the file holds only 2, 5 or 10.
    file["play_start_padding_sec"] = paddingSecondsAt(paddingPosition(setup.paddingSeconds));
    file["start_clock_time"] = clockText(setup.startClock);
    file["end_clock_time"] = clockText(setup.endClock);
    file["start_clock_time_video_offset"] = clockText(setup.videoOffset);
    file["column_header"] = setup.columnHeader.substr(0, kVideoTextLength);
    if (writeStyledJson(path, file)) return true;
    if (failure) *failure = "Cannot write " + path;
    return false;
}
