/*
 * Loads PNG fixtures and compares the decoded pixels with a PPM picture of the same name, byte by
 * byte. Further tests check how transparency is resolved, that interlaced and plain forms decode
 * alike, and that broken files give no picture but an error text, in some cases with a warning
 * box. The boxes collect in a shared headless UI, so it is reset before each test and between the
 * broken files.
 */
#include "core/ui_host.h"
#include "output/png_image.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The pixels are three bytes each, red, green and blue, row by row from the top.
struct Ppm {
    int width = 0;
    int height = 0;
    std::string rgb;
};

// The expected pixels beside each picture, as the fixture generator wrote them.
Ppm readPpm(const std::string& name) {
    std::string bytes = qvtest::readFile(qvtest::fixturePath("png/" + name + ".ppm"));
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maxValue;
    // Exactly one blank byte separates the header from the pixels. Skipping whitespace here would
    // swallow pixel bytes that happen to equal a blank or line end.
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxValue, 255);
    // The stream has just passed that byte, so its position is the offset of the first pixel.
    ppm.rgb = bytes.substr(static_cast<size_t>(in.tellg()));
    return ppm;
}

std::optional<PngImage> load(const std::string& name, std::string* error = nullptr) {
    return loadPngImage(qvtest::fixturePath("png/" + name + ".png").string(), error);
}

// The first differing pixel, for a readable failure.
std::string firstDifference(const PngImage& image, const Ppm& expected) {
    // Returns an empty string when all bytes agree. In a picture 3 wide, byte 10 belongs to pixel
    // 3, reported as (0, 1) channel 1.
    std::string got(image.rgb.begin(), image.rgb.end());
    for (size_t i = 0; i < got.size() && i < expected.rgb.size(); ++i) {
        if (got[i] != expected.rgb[i]) {
            size_t pixel = i / 3;
            return "pixel (" + std::to_string(pixel % image.width) + ", " + std::to_string(pixel / image.width) +
                   ") channel " + std::to_string(i % 3) + ": got " + std::to_string(uint8_t(got[i])) + ", expected " +
                   std::to_string(uint8_t(expected.rgb[i]));
        }
    }
    // The common part was equal, so only a different length can remain.
    return got.size() == expected.rgb.size() ? "" : "sizes differ";
}

class PngImageTest : public ::testing::Test {
protected:
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
};

TEST_F(PngImageTest, EveryKindOfPictureReadsAsTheEncoderWroteIt) {
    const char* pictures[] = {
        "rgb8_3x2",
        "rgba8",
        "rgb16",
        "rgba16",
        "grey8",
        "grey16",
        "grey1",
        "grey4",
        "greyalpha8",
        "greyalpha16",
        "palette8",
        "palette2",
        "palette8_trns",
        "rgb8_trns",
        "palette8_beyond",
        "rgb8_plain",
        "rgb8_interlaced",
        "rgba8_plain",
        "rgba8_interlaced",
        "palette4_plain",
        "palette4_interlaced",
        "grey16_plain",
        "grey16_interlaced",
        "one_pixel_plain",
        "one_pixel_interlaced",
    };
    for (const char* name : pictures) {
        SCOPED_TRACE(name);
        std::string error;
        auto image = load(name, &error);
        ASSERT_TRUE(image) << error;
        Ppm expected = readPpm(name);
        EXPECT_EQ(image->width, expected.width);
        EXPECT_EQ(image->height, expected.height);
        EXPECT_EQ(firstDifference(*image, expected), "");
    }
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

TEST_F(PngImageTest, TransparencyAndThePixelAccessor) {
    auto image = load("rgba8");
    ASSERT_TRUE(image);
    // Writes the bytes as numbers, so a failure shows "255,0,0" instead of raw characters.
    auto rgbOf = [&](int x, int y) {
        const uint8_t* p = image->pixel(x, y);
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    EXPECT_EQ(rgbOf(0, 0), "255,255,255") << "fully transparent becomes white";
    EXPECT_EQ(rgbOf(1, 0), "255,0,0") << "half-transparent red is drawn full red";
    EXPECT_EQ(rgbOf(2, 1), "9,8,7");
}

TEST_F(PngImageTest, InterlacedPicturesMatchTheirPlainForms) {
    // Compares the two decoded forms directly, without the PPM files. With one pixel only the
    // first interlace pass holds data and the other passes are empty.
    for (const char* name : {"rgb8", "rgba8", "palette4", "grey16", "one_pixel"}) {
        SCOPED_TRACE(name);
        auto plain = load(std::string(name) + "_plain");
        auto interlaced = load(std::string(name) + "_interlaced");
        ASSERT_TRUE(plain && interlaced);
        EXPECT_EQ(interlaced->width, plain->width);
        EXPECT_EQ(interlaced->height, plain->height);
        EXPECT_TRUE(interlaced->rgb == plain->rgb);
    }
}

TEST_F(PngImageTest, BrokenFilesGiveNoPictureAndSayWhy) {
    struct Case {
        const char* name;
        const char* box;  // the warning shown, or null for none
        const char* errorStart;
    };
    // A file that can't be opened or isn't a PNG is reported only through the error text; the
    // damaged or oversized ones also raise a box. The box may carry less than the error text,
    // which adds the reason.
    const Case cases[] = {
        {"missing", nullptr, "Could not open file: ["},
        {"short", nullptr, "Not a PNG file: ["},
        {"jpeg_named", nullptr, "Not a PNG file: ["},
        {"truncated_header", "png error", "png error: "},
        {"truncated_pixels", "Error reading file", "Error reading file: "},
        {"huge_size", "Error reading file", "Error reading file: the picture is too"},
    };
    auto& ui = ui::HeadlessUi::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the boxes of the previous case, so the count below belongs to this file alone.
        ui.reset();
        std::string error;
        EXPECT_FALSE(load(c.name, &error));
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
        EXPECT_GT(error.size(), std::string(c.errorStart).size()) << "the reason is given";
        auto boxes = ui.boxes();
        if (!c.box) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, ui::BoxKind::Warning);
        EXPECT_EQ(boxes[0].caption, "Write PNG error");
        EXPECT_EQ(boxes[0].text, c.box);
    }
}

}  // namespace
