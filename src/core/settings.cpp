#include "core/settings.h"

ProgramSettings Settings;

void LoadSettings() {}
bool SaveSettings(bool) { return false; }
