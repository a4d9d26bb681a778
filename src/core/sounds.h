#pragma once
#include <string>

// Plays a wave file count times (each play asynchronous; a name without a folder is taken
// from the home folder). True when the last play failed.
bool playSound(const std::string& waveFile, int count);
// The default system beep.
void simpleBeep();
// The warning beep of the exclamation boxes.
void warningBeep();
