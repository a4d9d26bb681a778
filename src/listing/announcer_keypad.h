#pragma once
// The announcer's on-screen keypad: digits typed so far, Del and Enter. Enter with the access
// code closes the display; any other number goes to the announcer. The code is the "Keypad
// access code" setting, else that key of the install-time key file, and is never logged.
// Without either the keypad takes no code: every number goes to the announcer.

#include <string>

class AnnouncerKeypad {
public:
    enum class Enter { LookUp, Close };

    explicit AnnouncerKeypad(std::string accessCode) : code_(std::move(accessCode)) {}
    void digit(int d);
    void erase();
    // What Enter does; with LookUp, the number is moved to `number` and the keypad empties.
    Enter enter(std::string& number);
    // What the keypad's display shows.
    std::string shown() const { return typed_ + "_"; }
    // False when no access code is set: nothing typed closes the display.
    bool hasCode() const { return !code_.empty(); }

private:
    std::string code_;
    std::string typed_;
};

// The access code of the keypads: the setting, else the install-time key file's; empty
// when neither has one.
std::string keypadAccessCode();
