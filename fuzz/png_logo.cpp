// A PNG picture as the program reads its logos and label pictures: decoded into RGB pixels,
// which must be as many as its size says. Each chunk's CRC is written afresh before the file
// is read, so that the fuzzer's changes reach the decoder instead of the checksum test.

#include "fuzz_support.h"

#include "output/png_image.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

uint32_t crcOf(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The bytes with the CRC of every whole chunk after the signature set right.
std::string withChunkCrcs(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto* b = reinterpret_cast<uint8_t*>(bytes.data());
    for (size_t at = 8; at + 12 <= size;) {
        const size_t length = (size_t(b[at]) << 24) | (size_t(b[at + 1]) << 16) | (size_t(b[at + 2]) << 8) | b[at + 3];
        if (length > size - at - 12) break;
        const uint32_t crc = crcOf(b + at + 4, length + 4);
        uint8_t* out = b + at + 8 + length;
        out[0] = static_cast<uint8_t>(crc >> 24);
        out[1] = static_cast<uint8_t>(crc >> 16);
        out[2] = static_cast<uint8_t>(crc >> 8);
        out[3] = static_cast<uint8_t>(crc);
        at += length + 12;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    {
        const std::string bytes = withChunkCrcs(data, size);
        std::ofstream out("logo.png", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string error;
    const std::optional<PngImage> image = loadPngImage("logo.png", &error);
    if (image && image->rgb.size() != size_t(image->width) * size_t(image->height) * 3) std::abort();
    return 0;
}
