#pragma once
#include "platform/sound.h"

// Wave files through wxSound and the desktop bell through wxBell.
class WxSoundOutput : public platform::SoundOutput {
public:
    static WxSoundOutput& instance();
    bool playWave(const std::string& path) override;
    void bell() override;
};
