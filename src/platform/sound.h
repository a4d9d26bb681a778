#pragma once
// Sounds of the message boxes and signals. The window layer installs an output that plays
// wave files and rings the bell where the desktop offers them; without one, sounds are silent.

#include <string>

namespace platform {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Starts playing a wave file without waiting; false when it cannot be played.
    virtual bool playWave(const std::string& path) = 0;
    virtual void bell() = 0;
};

// The installed output, or null (silent). Not owned.
void installSoundOutput(SoundOutput* output);
SoundOutput* soundOutput();

}  // namespace platform
