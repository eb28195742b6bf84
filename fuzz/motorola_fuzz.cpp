// Any text loaded as a Motorola S file; the checks are those of record_load.h.
#include "files/motorola.h"
#include "record_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kt7::fuzz::fuzzRecordLoad(data, size, kt7::loadMotorola, kt7::saveMotorola, 0xFFFFFF);
}
