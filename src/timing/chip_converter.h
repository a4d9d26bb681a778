#pragma once
// The optional transponder-code converter: the function Int2CC of "Tiris2CC.DLL"
// (libTiris2CC.so in the program's folder), loaded by the main window at start. Without it
// chip texts pass unchanged.

#include <optional>
#include <string>

inline constexpr int kConvertedChipLength = 32;

// Loads the library from the program's folder; true when its converter is there.
bool loadChipConverter();
bool chipConverterLoaded();
// The converted text; nullopt without a converter.
std::optional<std::string> convertChipCode(const std::string& input);
void unloadChipConverter();
