#pragma once
// Listing output to PDF: a listing's plain-text output laid out as Courier 8 lines on letter
// pages, one PDF file per converted text file. The page breaks come from the page length,
// from form-feed lines, or, when no page length is set, from the first two blank lines in a
// row after the first records-per-page lines.

#include <string>
#include <vector>

// What a listing run's print control gives the conversion.
struct PdfListingControl {
    int pageLength = 66;                   // PAGE LENGTH; 0: found from the text
    int recordsPerPage = 0;                // RECORDS/PAGE: lines before blank lines count
    std::string outputTo;                  // OUTPUT TO; empty when none
    std::vector<std::string> outputFiles;  // the text files that become PDF files, in order
};

// The temporary PDF output, relative to the current folder.
inline constexpr const char* kTemporaryPdfName = "QVTMP$$$.pdf";

// Converts the listing's output files, or the output file alone when the control lists none;
// returns the PDF file names made, in the same order.
std::vector<std::string> ToPDF(const std::string& outputFile, const PdfListingControl& control);

std::vector<std::string> convertListingToPdf(const std::string& outputFile, int linesPerPage, int recordsPerPage,
                                             const std::string& outputTo, const std::vector<std::string>& pdfFiles);

// Converts one text file. Returns the name of the PDF file, also when writing it failed (an
// information box then says so). A listed file is replaced by its PDF.
std::string convertTextFileToPdf(const std::string& textFile, int linesPerPage, int recordsPerPage,
                                 const std::string& outputTo, const std::vector<std::string>& pdfFiles);
