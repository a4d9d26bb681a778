// The print-control record as it crosses the client link: the packed block unpacked, packed
// again and unpacked again, which must give the same block.

#include "fuzz_support.h"

#include "listing/prt_ctl.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kPrtCtlBlockSize) return 0;
    PrtCtl first;
    unpackPrtCtl(data, first);
    auto packed = packPrtCtl(first);
    PrtCtl second;
    unpackPrtCtl(packed.data(), second);
    if (packPrtCtl(second) != packed) std::abort();
    return 0;
}
