// The keypad's digits, Del and Enter.

#include "listing/announcer_keypad.h"

#include "core/install_keys.h"
#include "core/settings.h"

void AnnouncerKeypad::digit(int d) {
    if (d < 0 || d > 9 || typed_.size() >= 63) return;
    typed_ += static_cast<char>('0' + d);
}

void AnnouncerKeypad::erase() {
    if (!typed_.empty()) typed_.pop_back();
}

AnnouncerKeypad::Enter AnnouncerKeypad::enter(std::string& number) {
    if (!code_.empty() && typed_ == code_) {
        typed_.clear();
        return Enter::Close;
    }
    number = typed_;
    typed_.clear();
    return Enter::LookUp;
}

std::string keypadAccessCode() {
    if (!Settings.keypadAccessCode.empty()) return Settings.keypadAccessCode;
    std::string installed = installKey("Keypad access code");
    // Longer than the setting holds counts as absent, as in the settings.
    return installed.size() <= kAccessCodeLength ? installed : std::string();
}
