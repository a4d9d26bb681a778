// A reply of the Xact service: the JSON-RPC envelope, a prepare result, the rows of a chunk
// read cell by cell under every column type, and an upsert's external ids.

#include "fuzz_support.h"

#include "online/clients/xact_event_details.h"
#include "online/uploads/xact_registrations_upload.h"
#include "online/clients/xact_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const XactReply reply = readXactReply(qvfuzz::textOf(data, size));
    if (reply.kind != XactReply::Kind::Result) return 0;
    XactPrepare prepare;
    (void)readXactPrepare(reply.result, prepare);
    (void)findColumnIndex(prepare.headers, "version");
    (void)xactEventDetails(reply.result, 1);
    Json::Value indices(Json::arrayValue);
    for (int n = 1; n <= 4; ++n) indices.append(n);
    (void)xactReturnedIds(indices, reply.result);
    if (!reply.result.isArray()) return 0;
    for (const Json::Value& row : reply.result) {
        (void)xactEventDate(row);
        if (!row.isArray()) continue;
        for (Json::ArrayIndex i = 0; i < row.size(); ++i) (void)xactCellText(row[i], static_cast<int>(i % 8));
    }
    return 0;
}
