#pragma once
// Printing pages of fixed-pitch text lines. The program's printing back end takes this
// interface; PdfTextPagePrinter puts the pages into a PDF file through the PDF writer.

#include <string>
#include <vector>

class TextPagePrinter {
public:
    virtual ~TextPagePrinter() = default;
    // Prints the lines, a new page after every `linesPerPage` of them. False with the reason
    // in error when nothing was printed.
    virtual bool printLines(const std::vector<std::string>& lines, int linesPerPage, std::string& error) = 0;
};

class PdfTextPagePrinter : public TextPagePrinter {
public:
    explicit PdfTextPagePrinter(std::string fileName) : fileName_(std::move(fileName)) {}
    bool printLines(const std::vector<std::string>& lines, int linesPerPage, std::string& error) override;

private:
    std::string fileName_;
};
