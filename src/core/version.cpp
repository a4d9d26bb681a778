/*
 * Gives the version text fixed at compile time as a narrow or wide string.
 */
#include "core/version.h"

namespace {
constexpr char kVersionText[] = QV_VERSION_TEXT;
}

std::string getVersionString() { return kVersionText; }

std::wstring getVersionWString() {
    std::string text = getVersionString();
    return std::wstring(text.begin(), text.end());
}
