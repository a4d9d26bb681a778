#pragma once
// PrintCanvas: the surface that printouts draw on. A page of device pixels with its
// resolution; fonts chosen by face, character height and weight; text placed by the top left
// corner of its cell; filled bars, outlined rectangles and pictures. The window program draws
// printer and preview pages through it, the PDF back end PDF pages, tests a recording.
// Texts are the race data's single-byte Windows-1252 bytes.

#include <string>
#include <string_view>

struct PngImage;

struct PrintFont {
    std::string face;
    int height = 0;    // character height in device pixels
    int weight = 500;  // 100 to 900; 700 and above is bold
};

struct FontMetrics {
    int averageWidth = 0;  // average character width
    int maximumWidth = 0;  // widest character
    int height = 0;        // cell height
};

class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;

    // Pixels per inch across and down.
    virtual int dpiX() const = 0;
    virtual int dpiY() const = 0;
    // The page in device pixels.
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;

    virtual FontMetrics setFont(const PrintFont& font) = 0;
    virtual int textWidth(std::string_view text) = 0;
    // Text whose cell has its top left corner at (x, y), drawn over what is there.
    virtual void text(int x, int y, std::string_view text) = 0;
    // A black filled rectangle.
    virtual void bar(int x, int y, int width, int height) = 0;
    // A black outline.
    virtual void rectangle(int x, int y, int width, int height) = 0;
    // The picture stretched into the rectangle.
    virtual void image(const PngImage& picture, int x, int y, int width, int height) = 0;
};

// Text that ends at x.
inline void textRight(PrintCanvas& canvas, int x, int y, std::string_view text) {
    canvas.text(x - canvas.textWidth(text), y, text);
}

// How the preview shows a page: the zoom step (1 to 3) and the scroll position in character
// columns and lines. Printing always uses the plain view.
struct PrintView {
    int zoom = 1;
    int columnOffset = 0;
    int lineOffset = 0;
};

// Windows' MulDiv: a x b / c rounded to the nearest integer, halves away from zero; 0 for c 0.
int mulDiv(int a, int b, int c);
