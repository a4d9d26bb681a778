// Printing a listing's text output: a 100-page listing laid out page by page on a 600-dpi
// recording canvas and written to a PDF file. The font is fitted to the pitch once.

#include "output/pdf_canvas.h"
#include "output/recording_canvas.h"
#include "output/text_printout.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPages = 100;
constexpr int kLinesPerPage = 66;

// A fixed-pitch results listing of kPages pages with tabbed columns.
std::string writeListing() {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qv-print-bench-" + std::to_string(getpid()) + ".txt")).string();
    std::ofstream out(path, std::ios::binary);
    char line[160];
    for (int n = 0; n < kPages * kLinesPerPage; ++n) {
        std::snprintf(line, sizeof line, "%5d %-5d %-25s %3d  %c\t%-15s %2d:%02d:%02d\r\n", n + 1, 1000 + n,
                      "RUNNER, SAMPLE", 20 + n % 50, n % 2 ? 'F' : 'M', "SPRINGFIELD", 0, 18 + n / 60 % 40, n % 60);
        out << line;
    }
    return path;
}

PrintLayout layout() {
    PrintLayout l;
    l.fontName = "Courier New";
    l.pageLength = kLinesPerPage;
    l.tabStops = {40};
    return l;
}

void BM_TextPrintoutLayout(benchmark::State& state) {
    const std::string path = writeListing();
    for (auto _ : state) {
        QVPrintout printout(path, layout());
        RecordingCanvas canvas(600);
        const int pages = printout.pageCount();
        for (int p = 1; p <= pages; ++p) {
            canvas.clear();
            printout.printPage(canvas, p, PrintView{});
        }
        state.counters["pages"] = pages;
        state.counters["fittings"] = printout.fittings();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_TextPrintoutLayout)->Unit(benchmark::kMillisecond);

void BM_TextPrintoutToPdf(benchmark::State& state) {
    const std::string path = writeListing();
    const std::string pdf = path + ".pdf";
    for (auto _ : state) {
        QVPrintout printout(path, layout());
        std::string error;
        if (!printToPdfFile(printout, pdf, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(path);
    std::filesystem::remove(pdf);
}
BENCHMARK(BM_TextPrintoutToPdf)->Unit(benchmark::kMillisecond);

}  // namespace
