#pragma once
// The device row a results editor is bound to, as the editor sees it: its kind, its device
// mode and the commands the editor sends. The timing layer implements it over its rows.

#include <string>

class ResultsEditorDevice {
public:
    enum class Kind { ChampionChip, WinningTime, AmbElite, Other };

    virtual ~ResultsEditorDevice() = default;
    virtual Kind kind() const = 0;
    virtual int deviceMode() const = 0;
    virtual void setDeviceMode(int mode) = 0;
    // A ChampionChip command (with its check digits and CR).
    virtual void sendChipCommand(const std::string& command) = 0;
    // Winning Time: the resend request and the clock setting.
    virtual void resendData() = 0;
    virtual void setClock() = 0;
};

// The chip command a ChampionChip row takes from the editor (characters).
inline constexpr size_t kChipCommandLimit = 45;
