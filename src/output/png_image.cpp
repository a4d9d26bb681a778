#include "output/png_image.h"

#include "core/ui_host.h"
#include "platform/file_access.h"

#include <png.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// Where libpng's error text is kept; a plain struct, as it outlives a longjmp.
struct PngErrorText {
    char text[200];
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// The most pixels a picture may have (128 MB decoded): a logo or a label picture is far smaller.
constexpr uint64_t kMostPixels = 32ull * 1024 * 1024;

struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int colorType;
    size_t rowBytes;
};

// The libpng calls between a set-jump point and its error return live in functions of their
// own, whose frames hold no C++ objects that a longjmp could skip.

// Reads the picture information and asks for 8-bit RGBA rows. False on a libpng error.
bool readHeader(png_structp png, png_infop info, FILE* file, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->colorType = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, transparency to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool readPixels(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

class PngReadStructs {
public:
    explicit PngReadStructs(PngErrorText* error)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, error, onPngError, onPngWarning)),
          info_(png_ ? png_create_info_struct(png_) : nullptr) {}
    ~PngReadStructs() {
        if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;
    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_;
    png_infop info_;
};

}  // namespace

void pngErrorBox(const char* format, ...) {
    char text[80];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ui::uiHost().showMessageBox(ui::BoxKind::Warning, "Write PNG error", text);
}

std::optional<PngImage> loadPngImage(const std::string& path, std::string* error) {
    auto fail = [error](std::string why) -> std::optional<PngImage> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };

    std::unique_ptr<FILE, FileCloser> file(platform::openFile(path, "rb"));
    if (!file) return fail("Could not open file: [" + path + "]");
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        return fail("Not a PNG file: [" + path + "]");

    PngErrorText pngError{};
    PngReadStructs structs(&pngError);
    if (!structs.ok()) return fail("Could not start the PNG reader");

    PngHeader header{};
    if (!readHeader(structs.png(), structs.info(), file.get(), &header)) {
        pngErrorBox("png error");
        return fail(std::string("png error: ") + pngError.text);
    }
    if (header.rowBytes != size_t(header.width) * 4) {
        pngErrorBox("png error");
        return fail("png error: unexpected row size");
    }

    // The pixels are decoded whole: a header may claim far more than its file could hold.
    if (uint64_t(header.width) * header.height > kMostPixels) {
        pngErrorBox("Error reading file");
        return fail("Error reading file: the picture is too large");
    }
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    try {
        pixels.resize(header.rowBytes * header.height);
        rows.resize(header.height);
    } catch (const std::bad_alloc&) {
        pngErrorBox("Error reading file");
        return fail("Error reading file: the picture is too large");
    }
    for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = pixels.data() + y * header.rowBytes;
    if (!readPixels(structs.png(), rows.data())) {
        pngErrorBox("Error reading file");
        return fail(std::string("Error reading file: ") + pngError.text);
    }

    // RGBA to opaque RGB, in place.
    const bool hasAlphaChannel = (header.colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const size_t count = size_t(header.width) * header.height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* in = pixels.data() + i * 4;
        uint8_t* out = pixels.data() + i * 3;
        if (hasAlphaChannel && in[3] == 0) {
            out[0] = out[1] = out[2] = 255;
        } else {
            uint8_t r = in[0], g = in[1], b = in[2];
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
    pixels.resize(count * 3);
    pixels.shrink_to_fit();

    PngImage image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.rgb = std::move(pixels);
    return image;
}
