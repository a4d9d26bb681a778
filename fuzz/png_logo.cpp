// A PNG picture as the program reads its logos and label pictures: decoded into RGB pixels,
// which must be as many as its size says.

#include "fuzz_support.h"

#include "output/png_image.h"

#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    {
        std::ofstream out("logo.png", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    const std::optional<PngImage> image = loadPngImage("logo.png", &error);
    if (image && image->rgb.size() != size_t(image->width) * size_t(image->height) * 3) std::abort();
    return 0;
}
