// A scheduled listing prints from its worker thread: the print itself runs on the window
// thread, from a copy of the run's output that outlives the run, and the copy goes afterwards.

#include "apps/qvserver/server_listing_outputs.h"
#include "listing/prt_ctl.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

class WorkerPrinting : public qvtest::WxTest {};

TEST_F(WorkerPrinting, AListingPrintedFromAWorkerPrintsOnTheWindowThreadFromItsOwnCopy) {
    qvtest::TempDir dir;
    const fs::path output = dir / "run-output.txt";
    const fs::path pdf = dir / "printed.pdf";
    qvtest::writeFile(output, "JONES MARY        21:05\r\nSMITH ANN         22:40\r\n");
    qvtest::ScopedSetting toFile("Print to file", pdf.string());

    bool handedOver = false;
    std::thread worker([&] {
        PrtCtl record;
        handedOver = ListingPrintingOutputs().print(output.string(), record);
        // The run ends and its own file goes before the window thread has printed.
        fs::remove(output);
    });
    worker.join();
    ASSERT_TRUE(handedOver);
    EXPECT_FALSE(fs::exists(pdf)) << "printed on the worker thread";

    ASSERT_TRUE(waitUntil([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }));
    // Only the PDF is left: the copy the window thread printed from is gone.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"printed.pdf"});
}

}  // namespace
