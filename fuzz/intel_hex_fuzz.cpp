// Any text loaded as an Intel HEX file; the checks are those of record_load.h.
#include "files/intel_hex.h"
#include "record_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kt7::fuzz::fuzzRecordLoad(data, size, kt7::loadIntelHex, kt7::saveIntelHex, 0xFFFFFF);
}
