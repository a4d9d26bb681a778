// RunSignUp's result-set replies: the set list, a set's splits, the custom fields and the
// creation reply, each read from the same bytes.

#include "fuzz_support.h"

#include "online/uploads/result_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    const std::string_view text = qvfuzz::textOf(data, size);
    const std::vector<ResultSetEntry> sets = parseResultSetList(text);
    (void)resultSetCategories(sets);
    (void)resultSplitsCsv(parseResultSplits(text));
    std::string error;
    (void)parseCustomFields(text, &error);
    (void)parseCreatedResultSetId(text);
    return 0;
}
