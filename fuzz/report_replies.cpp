// The results services' replies to a report: a custom results request's error text and a
// Pellmark report file's refusal.

#include "fuzz_support.h"

#include "online/uploads/custom_report.h"
#include "online/uploads/pellmark_report_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    (void)customReportReplyError(text);
    (void)pellmarkReplyMessage(text);
    return 0;
}
