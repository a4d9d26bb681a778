// Listing output to PDF: a 20,000-line listing converted to a PDF file, its time and the
// most heap it holds at once compared with the size of the PDF it writes.

#include "output/pdf_document.h"
#include "output/pdf_listing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Bytes of heap held now and the most held since the last reset.
std::atomic<size_t> heldBytes{0};
// Set back to the current held size before each conversion, so the peak minus that size is what
// the conversion added. Both counters are atomic because allocations can come from any thread.
std::atomic<size_t> peakBytes{0};

// Counts the usable size of the block, which can exceed the request; countedDelete subtracts the
// same measure, so the total balances. fetch_add returns the old total, hence the second addition.
void noteAllocation(void* p) {
    size_t now = heldBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t peak = peakBytes.load();
    // A failed exchange reloads `peak`, so the loop ends once this total is stored or another
    // thread has stored one at least as high.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {}
}

// A zero-byte request becomes one byte: malloc(0) may return null, which would be taken for lack
// of memory, while new must return a real pointer.
void* countedNew(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    noteAllocation(p);
    return p;
}

void countedDelete(void* p) noexcept {
    if (!p) return;
    // The size has to be read while the block is still allocated, so this comes before the free.
    heldBytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

constexpr int kListingLines = 20000;

// A results listing: a header block at the top of each 66-line page, then one line per runner.
std::string makeListing() {
    std::string text;
    char line[160];
    // The heading lines count towards the 20,000. Each full page holds 2 headings and 64 runners;
    // 303 full pages make 19,998 lines, and the last page has just its two headings.
    for (int n = 0; n < kListingLines; ++n) {
        if (n % 66 == 0) {
            text += "                     Spring Classic 10K - Overall Results\n";
            continue;
        }
        if (n % 66 == 1) {
            text += "Place Bib   Name                      Age Sex City            Chip Time  Pace\n";
            continue;
        }
        std::snprintf(line, sizeof line, "%5d %-5d %-25s %3d  %c  %-15s %2d:%02d:%02d  %d:%02d\n", n, 1000 + n,
                      n % 7 ? "Runner (Example) Name" : "O\\Brien, Pat", 18 + n % 60, n % 2 ? 'M' : 'F', "Springfield",
                      n / 3600, (n / 60) % 60, n % 60, 5 + n % 9, n % 60);
        text += line;
    }
    return text;
}

struct BenchFolder {
    std::filesystem::path path;
    BenchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-pdf-XXXXXX").string();
        // mkdtemp fills in the template in place. On failure the path stays empty, which the
        // benchmark tests before it writes.
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void BM_ListingToPdf(benchmark::State& state) {
    BenchFolder folder;
    if (folder.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string textFile = (folder.path / "listing.txt").string();
    const std::string pdfFile = (folder.path / "listing.pdf").string();
    {
        std::string text = makeListing();
        FILE* f = std::fopen(textFile.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    size_t peakHeld = 0;
    for (auto _ : state) {
        size_t base = heldBytes.load();
        peakBytes = base;
        convertTextFileToPdf(textFile, 66, 0, pdfFile, {});
        // Keeps the largest rise of any iteration. Only memory obtained through operator new is
        // counted, not direct calls to malloc.
        peakHeld = std::max(peakHeld, peakBytes.load() - base);
    }
    const double pdfSize = double(std::filesystem::file_size(pdfFile));
    state.counters["text_bytes"] = double(std::filesystem::file_size(textFile));
    state.counters["pdf_bytes"] = pdfSize;
    state.counters["peak_heap_bytes"] = double(peakHeld);
    state.counters["peak_per_pdf_byte"] = double(peakHeld) / pdfSize;
    state.counters["lines_per_s"] =
        benchmark::Counter(double(kListingLines), benchmark::Counter::kIsIterationInvariantRate);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in KiB, as the high-water mark of the whole process, so benchmarks that ran
    // earlier are included.
    state.counters["max_rss_kib"] = double(usage.ru_maxrss);
}
BENCHMARK(BM_ListingToPdf)->Unit(benchmark::kMillisecond);

// The same lines laid out and rendered in memory, without the file system.
void BM_ListingLayoutAndRender(benchmark::State& state) {
    const std::string text = makeListing();
    size_t rendered = 0;
    for (auto _ : state) {
        PdfDocument doc;
        doc.setFont(PdfFont::Courier, 8);
        int placed = 0;
        size_t pos = 0;
        // Relies on each line ending in a newline, as makeListing writes them; the search for the
        // line end has no other stop.
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            // Lines go down the page in steps of 10: the first at 745, the 66th at 745 - 650 = 95.
            doc.drawText(std::string_view(text).substr(pos, end - pos), 80, 745 - 10 * placed);
            pos = end + 1;
            if (++placed == 66) {
                doc.newPage();
                doc.setFont(PdfFont::Courier, 8);
                placed = 0;
            }
        }
        std::string pdf = doc.render();
        rendered = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_bytes"] = double(rendered);
}
BENCHMARK(BM_ListingLayoutAndRender)->Unit(benchmark::kMillisecond);

}  // namespace

// Replacements must stand outside the namespace and apply to the whole program. New and delete are
// replaced together, since a block counted on one side only would skew the held total.
void* operator new(size_t size) { return countedNew(size); }
void* operator new[](size_t size) { return countedNew(size); }
void operator delete(void* p) noexcept { countedDelete(p); }
void operator delete[](void* p) noexcept { countedDelete(p); }
void operator delete(void* p, size_t) noexcept { countedDelete(p); }
void operator delete[](void* p, size_t) noexcept { countedDelete(p); }
