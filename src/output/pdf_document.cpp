// PdfDocument: pages, images and the file's objects. The file is rendered in one pass into a
// string reserved to its full size, and saved with one commit-on-finish write.

#include "output/pdf_document.h"
#include "output/pdf_syntax.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using pdf::appendInt;

PdfDocument::PdfDocument() : PdfDocument(612, 792) {}

// The size is in points and applies to the whole document: it is written once, when the file is
// rendered.
PdfDocument::PdfDocument(int32_t width, int32_t height) : width_(width), height_(height) {}

void PdfDocument::newPage() {
    // The page is kept at its exact size; the working buffer keeps its room for the next one.
    pages_.push_back(current_);
    current_.clear();
    // A page's content starts without a font in PDF, so the selection is forgotten here and must
    // be made again before text is drawn.
    font_ = 0;
    fontSize_ = 0;
}

// The first row sets the width: longer rows are cut, and shorter ones keep default pixels at their
// end. Without pixels nothing is stored and the default info comes back.
PdfImageInfo PdfDocument::addImage(const std::vector<std::vector<RgbPixel>>& rows) {
    PdfImageInfo info;
    if (rows.empty() || rows.front().empty()) return info;
    const size_t width = rows.front().size();
    PdfImage image;
    image.pixels.resize(width * rows.size());
    for (size_t y = 0; y < rows.size(); ++y) {
        const auto& row = rows[y];
        std::copy_n(row.begin(), std::min(width, row.size()), image.pixels.begin() + y * width);
    }
    // Images are numbered in the order they are added, the first 15 and the second 16 with the
    // name /Img16. render() gives the fonts the numbers from 1 to kPdfFontCount and starts its own
    // count at 15 too, so these values must change together.
    const int32_t number = 15 + static_cast<int32_t>(images_.size());
    info.objectNumber = number;
    info.resourceName = "/Img" + std::to_string(number);
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(rows.size());
    image.info = info;
    images_.push_back(std::move(image));
    return info;
}

namespace {

// Appends "<n> 0 obj\n" and records where the object begins.
void beginObject(std::string& out, std::vector<size_t>& offsets, int32_t number) {
    // Taken before the object's number is written, since the cross-reference table has to point at
    // that number's first digit. The vector must already reach past the number.
    offsets[number] = out.size();
    appendInt(out, number);
    out += " 0 obj\n";
}

void endObject(std::string& out) { out += "endobj\n\n"; }

// A line of a literal followed by a number and an optional literal.
void appendLine(std::string& out, std::string_view before, int64_t value, std::string_view after = {}) {
    out += before;
    appendInt(out, value);
    out += after;
    out += '\n';
}

// Writes six digits per pixel, so 255, 128, 0 becomes FF8000. ASCIIHexDecode ignores white space,
// which allows the line end after each row.
void appendHexRow(std::string& out, const RgbPixel* pixels, size_t count) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        for (uint8_t v : {pixels[i].red, pixels[i].green, pixels[i].blue}) {
            out += kHex[v >> 4];
            out += kHex[v & 15];
        }
    }
    out += '\n';
}

}  // namespace

// Builds the file without changing the document, so drawing can go on afterwards. The open page is
// included only if it has content, while pages closed by newPage count even when empty.
std::string PdfDocument::render() const {
    std::vector<const std::string*> pages;
    pages.reserve(pages_.size() + 1);
    for (const auto& page : pages_) pages.push_back(&page);
    if (!current_.empty()) pages.push_back(&current_);

    const int32_t imageCount = static_cast<int32_t>(images_.size());
    const int32_t pageCount = static_cast<int32_t>(pages.size());
    // All numbers are fixed before anything is written, because objects refer to later ones. With
    // 2 images and 3 pages, resources is 17, the catalog 18, the page tree 19, the pages 20 to 22,
    // their contents 23 to 25, and size is 26.
    const int32_t resources = 15 + imageCount;
    const int32_t catalog = resources + 1;
    const int32_t pageTree = resources + 2;
    const int32_t size = pageTree + 2 * pageCount + 1;  // objects plus the free entry 0

    // Reserve the whole file so the one string is never copied while it grows.
    size_t estimate = 4096 + size_t(size) * 160;
    for (const std::string* page : pages) estimate += page->size();
    // Six hex digits per pixel and one line end per row; the other parts are covered by a rough
    // allowance per object.
    for (const PdfImage& image : images_) estimate += image.pixels.size() * 6 + size_t(image.info.height);
    std::string out;
    out.reserve(estimate);
    std::vector<size_t> offsets(size, 0);

    out += "%PDF-1.1\n\n";

    for (int32_t id = 1; id <= kPdfFontCount; ++id) {
        beginObject(out, offsets, id);
        out += "<<\n   /Type     /Font\n   /Subtype  /Type1\n   /BaseFont /";
        out += pdfFontNames(id);
        out += "\n   /Encoding /WinAnsiEncoding\n>>\n";
        endObject(out);
    }

    for (const PdfImage& image : images_) {
        const PdfImageInfo& info = image.info;
        beginObject(out, offsets, info.objectNumber);
        out += "<<\n   /Type              /XObject\n   /Subtype           /Image\n";
        appendLine(out, "   /Width             ", info.width);
        appendLine(out, "   /Height            ", info.height);
        out += "   /BitsPerComponent  8\n   /ColorSpace        /DeviceRGB\n   /Filter            /ASCIIHexDecode\n";
        // The line end before "endstream" does not belong to the stream, hence the 1 taken off: 2
        // x 3 pixels write 39 bytes and declare 38.
        appendLine(out, "   /Length            ", (6 * int64_t{info.width} + 1) * info.height - 1);
        out += ">>\nstream\n";
        for (int32_t y = 0; y < info.height; ++y)
            appendHexRow(out, image.pixels.data() + size_t(y) * info.width, size_t(info.width));
        out += "endstream\n";
        endObject(out);
    }

    // One resources object serves all pages, so a page can use any font or image by name without a
    // list of its own.
    beginObject(out, offsets, resources);
    out += "<<\n   /Font <<\n";
    for (int32_t id = 1; id <= kPdfFontCount; ++id) {
        out += "      /F";
        appendInt(out, id);
        appendLine(out, " ", id, " 0 R");
    }
    out += "   >>\n";
    if (!images_.empty()) {
        out += "   /XObject <<\n";
        for (const PdfImage& image : images_) {
            out += "      ";
            out += image.info.resourceName;
            appendLine(out, " ", image.info.objectNumber, " 0 R");
        }
        out += "   >>\n";
    }
    out += ">>\n";
    endObject(out);

    beginObject(out, offsets, catalog);
    out += "<<\n   /Type /Catalog\n";
    appendLine(out, "   /Pages ", pageTree, " 0 R");
    out += ">>\n";
    endObject(out);

    beginObject(out, offsets, pageTree);
    // The paper size stands in the page tree's root, from which the pages inherit it.
    out += "<<\n   /Type /Pages\n   /MediaBox [ 0 0 ";
    appendInt(out, width_);
    appendLine(out, " ", height_, " ]");
    appendLine(out, "   /Count ", pageCount);
    out += "   /Kids [";
    for (int32_t i = 1; i <= pageCount; ++i) {
        out += ' ';
        appendInt(out, pageTree + i);
        out += " 0 R";
    }
    out += " ]\n>>\n";
    endObject(out);

    for (int32_t i = 1; i <= pageCount; ++i) {
        beginObject(out, offsets, pageTree + i);
        out += "<<\n   /Type /Page\n";
        appendLine(out, "   /Parent ", pageTree, " 0 R");
        // Page objects come first and contents after them, so a page's content lies pageCount
        // numbers further on.
        appendLine(out, "   /Contents ", pageTree + pageCount + i, " 0 R");
        appendLine(out, "   /Resources ", resources, " 0 R");
        out += ">>\n";
        endObject(out);
    }

    for (int32_t i = 1; i <= pageCount; ++i) {
        const std::string& page = *pages[i - 1];
        // Uses the same number that the page's /Contents entry computed above; the two expressions
        // must stay equal.
        beginObject(out, offsets, pageTree + pageCount + i);
        // The stream is "BT", LF, the page, "ET".
        appendLine(out, "<<\n   /Length ", int64_t(pdf::kBeginText.size() + 1 + page.size() + pdf::kEndText.size()));
        out += ">>\nstream\n";
        out += pdf::kBeginText;
        out += '\n';
        out += page;
        out += pdf::kEndText;
        out += "\nendstream\n";
        endObject(out);
    }

    // Noted before the table is written, because startxref at the end must give the position of
    // the word "xref".
    const size_t xref = out.size();
    out += "xref\n";
    appendLine(out, "0 ", size);
    out += "0000000000 65535 f \n";
    // Table entries have a fixed 20 bytes, so the blank before the line end is needed. Each number
    // from 1 to size - 1 is listed as in use, so each must have been begun above; a skipped one
    // would point at offset 0.
    for (int32_t n = 1; n < size; ++n) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[n]);
        out += entry;
    }
    out += "trailer\n<<\n";
    appendLine(out, "   /Size ", size);
    appendLine(out, "   /Root ", catalog, " 0 R");
    out += ">>\nstartxref\n";
    appendLine(out, "", int64_t(xref));
    out += "%%EOF\n";
    return out;
}

// Nothing is rendered until the writer is open. On failure error holds a message with the file
// name; on success it is left untouched.
bool PdfDocument::saveTo(const std::string& fileName, std::string& error) const {
    platform::AtomicFileWriter writer(fileName);
    if (!writer.isOpen()) {
        error = "Could not open file: [" + fileName + "]";
        return false;
    }
    // A failed write ends the condition early, so incomplete data is not committed.
    if (!writer.write(render()) || !writer.commit()) {
        error = "Could not write file: [" + fileName + "]";
        return false;
    }
    return true;
}

// The same save for callers that prefer an exception, which carries saveTo's message.
void PdfDocument::save(const std::string& fileName) const {
    std::string error;
    if (!saveTo(fileName, error)) throw std::runtime_error(error);
}
