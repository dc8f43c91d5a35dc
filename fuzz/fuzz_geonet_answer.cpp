// The GeoNet answer parser, and the merge and texts that follow it, on arbitrary bytes.
#include "fuzz_agency_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return varnholt::fuzz::run_agency_parser(varnholt::parse_geonet_answer, data, size);
}
