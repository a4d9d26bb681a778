// A listing's finish-line video set-up file: read, written back and read again, and its clock
// texts.

#include "fuzz_support.h"

#include "listing/video_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    const std::string path = videoSetupPath(race.folder(), "RESULTS.lst");
    race.write(path.substr(race.folder().size()), qvfuzz::textOf(data, size));
    const VideoSetup setup = readVideoSetup(path);
    if (writeVideoSetup(path, setup)) (void)readVideoSetup(path);
    (void)parseClockText(std::string(qvfuzz::textOf(data, size)));
    return 0;
}
