// Replays fuzz inputs through the fuzz targets without libFuzzer:
//   fuzz_replay <target> <file or folder>...
// runs the target once on every file named and every file of every folder named. A crash or
// a sanitizer report fails the run. The targets change the current folder: the paths are made
// absolute first.

#include "replay_entries.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const qvfuzz::ReplayEntry* target = nullptr;
    if (argc >= 2) {
        for (const qvfuzz::ReplayEntry& entry : qvfuzz::kReplayEntries)
            if (std::strcmp(entry.name, argv[1]) == 0) target = &entry;
    }
    if (target == nullptr) {
        std::fprintf(stderr, "usage: fuzz_replay <target> <file or folder>...\n");
        if (argc >= 2) std::fprintf(stderr, "no fuzz target %s; the targets:\n", argv[1]);
        for (const qvfuzz::ReplayEntry& entry : qvfuzz::kReplayEntries) std::fprintf(stderr, "  %s\n", entry.name);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        fs::path p = fs::absolute(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& entry : fs::directory_iterator(p))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.push_back(p);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", p.c_str());
            return 2;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replaying %s through %s (%zu bytes)\n", p.c_str(), target->name, bytes.size());
        target->run(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
    return 0;
}
