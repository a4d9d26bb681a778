#include "timing/chip_converter.h"

#include "core/app_globals.h"
#include "platform/dynamic_library.h"

#include <cstring>
#include <memory>

namespace {

// Int2CC (input text, output text): writes the converted code, terminated, into the output.
using ConvertCall = void (*)(const char*, char*);

std::unique_ptr<platform::DynamicLibrary> library;
ConvertCall convert = nullptr;

}  // namespace

bool loadChipConverter() {
    unloadChipConverter();
    auto opened = std::make_unique<platform::DynamicLibrary>();
    if (!opened->open(homePath, "Tiris2CC.DLL")) return false;
    convert = reinterpret_cast<ConvertCall>(opened->symbol("Int2CC"));
    if (!convert) return false;
    library = std::move(opened);
    return true;
}

bool chipConverterLoaded() { return convert != nullptr; }

std::optional<std::string> convertChipCode(const std::string& input) {
    if (!convert) return std::nullopt;
    // Room for the longest code the converter writes.
    char output[256] = {};
    convert(input.c_str(), output);
    output[sizeof output - 1] = '\0';
    return std::string(output, strnlen(output, kConvertedChipLength - 1));
}

void unloadChipConverter() {
    convert = nullptr;
    library.reset();
}
