/*
 * Turns text files into PDF files, one after another. ToPDF unpacks the print control for
 * convertListingToPdf, which calls convertTextFileToPdf for each file; that one reads the text,
 * lays it out on a fresh PdfDocument and saves it. The conversions share no state, and a failed
 * save only shows a box, so the remaining files are still converted.
 */
#include "output/pdf_listing.h"

#include "core/message_boxes.h"
#include "output/pdf_document.h"
#include "platform/file_access.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr int kLeftEdge = 80;
constexpr int kFirstBaseline = 745;
constexpr int kLineHeight = 10;
constexpr int kFontSize = 8;

// The whole file with each CR LF read as LF; empty when it cannot be opened.
std::string readTextFile(const std::string& name) {
    std::string text;
    FILE* f = platform::openFile(name, "rb");
    if (!f) return text;
    struct stat info {};
    // The size only reserves memory; the read loop goes on until fread returns nothing, so a wrong
    // or missing size does no harm.
    if (::fstat(::fileno(f), &info) == 0 && info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    // Compacts in place: out never runs ahead of in, so no unread byte is overwritten. A CR
    // without a following LF is kept.
    size_t out = 0;
    for (size_t in = 0; in < text.size(); ++in) {
        if (text[in] == '\r' && in + 1 < text.size() && text[in + 1] == '\n') continue;
        text[out++] = text[in];
    }
    text.resize(out);
    return text;
}

void layOutListing(PdfDocument& doc, std::string_view text, int linesPerPage, int recordsPerPage) {
    doc.setFont(PdfFont::Courier, kFontSize);
    int pageLength = linesPerPage;
    int placed = 0;
    int blankRun = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;

        // A line with ## anywhere in it is left out and takes no place on the page.
        if (line.find("##") != std::string_view::npos) continue;
        doc.drawText(line, kLeftEdge, kFirstBaseline - kLineHeight * placed);
        ++placed;
        if (pageLength == 0) {
            blankRun = (placed > recordsPerPage && line.empty()) ? blankRun + 1 : 0;
            if (blankRun == 2) pageLength = placed;
        }
        if ((pageLength != 0 && placed % pageLength == 0) || line == "\f") {
            doc.newPage();
            // newPage cleared the font selection, so each page has to set it again before its
            // first text.
            doc.setFont(PdfFont::Courier, kFontSize);
            placed = 0;
        }
    }
}

}  // namespace

std::string convertTextFileToPdf(const std::string& textFile, int linesPerPage, int recordsPerPage,
                                 const std::string& outputTo, const std::vector<std::string>& pdfFiles) {
    PdfDocument doc;
    {
        // The text is dropped before the file is rendered.
        std::string text = readTextFile(textFile);
        layOutListing(doc, text, linesPerPage, recordsPerPage);
    }
    // An explicit output name wins; without listed files the temporary name is used. Otherwise the
    // PDF takes the text file's own name, which works because the text was read completely before
    // saving.
    std::string pdfName = !outputTo.empty() ? outputTo : pdfFiles.empty() ? std::string(kTemporaryPdfName) : textFile;
    try {
        doc.save(pdfName);
    } catch (const std::exception& e) {
        infoBox("%s", e.what());
    }
    return pdfName;
}

std::vector<std::string> convertListingToPdf(const std::string& outputFile, int linesPerPage, int recordsPerPage,
                                             const std::string& outputTo, const std::vector<std::string>& pdfFiles) {
    std::vector<std::string> made;
    if (pdfFiles.empty()) {
        made.push_back(convertTextFileToPdf(outputFile, linesPerPage, recordsPerPage, outputTo, pdfFiles));
        return made;
    }
    made.reserve(pdfFiles.size());
    for (const std::string& file : pdfFiles)
        made.push_back(convertTextFileToPdf(file, linesPerPage, recordsPerPage, outputTo, pdfFiles));
    return made;
}

std::vector<std::string> ToPDF(const std::string& outputFile, const PdfListingControl& control) {
    return convertListingToPdf(outputFile, control.pageLength, control.recordsPerPage, control.outputTo,
                               control.outputFiles);
}
