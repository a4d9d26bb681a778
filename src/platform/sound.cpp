#include "platform/sound.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<SoundOutput*> installed{nullptr};
}

void installSoundOutput(SoundOutput* output) { installed.store(output); }
SoundOutput* soundOutput() { return installed.load(); }

}  // namespace platform
