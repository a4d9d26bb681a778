#pragma once
// Reading back the PDF files the tests write: the content streams, and checks by
// independent readers (qpdf and poppler's tools).

#include <string>
#include <vector>

namespace pdftest {

struct PeerRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

// Runs the program (argument list, no shell) and collects what it printed.
PeerRun runPeer(const std::vector<std::string>& argv);

// qpdf --check passes, pdfinfo reads it as letter pages; returns pdfinfo's page count, or -1
// after recording a test failure.
int checkWithPeers(const std::string& pdfPath);

// The page contents of a rendered file, without the "BT\n" before and "ET" after each.
std::vector<std::string> pageContents(const std::string& pdf);

// pdftotext's text of each page (it separates pages with form feeds).
std::vector<std::string> pageTexts(const std::string& pdfPath);

}  // namespace pdftest
