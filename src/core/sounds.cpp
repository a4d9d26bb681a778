/*
 * Plays wave files and the bell through the platform's sound output; without one, each wave play
 * counts as failed and a beep does nothing.
 */
#include "core/sounds.h"

#include "core/app_globals.h"
#include "platform/sound.h"

bool playSound(const std::string& waveFile, int count) {
    platform::SoundOutput* out = platform::soundOutput();
    std::string path = waveFile;
    if (path.find('/') == std::string::npos) path = homePath + path;
    bool failed = true;
    for (int i = 0; i < count; ++i) failed = !(out && out->playWave(path));
    return failed;
}

void simpleBeep() {
    if (platform::SoundOutput* out = platform::soundOutput()) out->bell();
}

void warningBeep() { simpleBeep(); }
