#include "production/image_digest.h"

#include <cstdio>
#include <ostream>

#include "buffer/buffer_store.h"
#include "buffer/spill_setup.h"
#include "core/kt7.h"
#include "files/file_dialogs.h"
#include "platform/unwind.h"
#include "production/batch_failure.h"
#include "production/data_digest.h"

namespace kt7 {

int printImageSha256(platform::Pc& pc, const std::string& argument, const std::string& file,
                     std::int32_t offset, const ProgramOptions& options) {
  constexpr int kUsageError = 2;
  Kt7 kt(pc);
  kt.options = options;
  if (!allocateBufferMemory(kt)) {
    pc.err << "kt7: memory alloc error\n";
    return 1;
  }
  if (!createSpillFile(kt)) {
    releaseBufferMemory(kt);
    return 1;
  }
  clearBuffer(kt);
  // As a batch load: the name and offset given, nothing asked.
  kt.state.BatchMode = 1;
  int code = 0;
  int loaded = -1;
  try {
    loaded = loadDialog(kt, file.c_str(), offset);
  } catch (const platform::InputExhausted&) {
    // A load that failed waits for a key, which no one is there to give.
  }
  if (loaded != 0 || kt.state.BatchMode == 0) {
    const std::string why = failureLine(kt);
    pc.err << "kt7: --image-sha256=" << argument << ": "
           << (why.empty() ? "the file cannot be loaded" : why) << '\n';
    code = kUsageError;
  } else {
    const DataDigest d = digestOfBuffer(kt, kt.store.LoadStart, kt.store.LoadEnd);
    pc.out << d.sha256 << '\n';
    char range[64];
    std::snprintf(range, sizeof range, "%06X-%06X", static_cast<unsigned>(kt.store.LoadStart),
                  static_cast<unsigned>(kt.store.LoadEnd));
    pc.err << "kt7: " << file << ' ' << range << " (" << d.bytes << " bytes, gaps as FF) CRC-32 "
           << crcText(d.crc32) << '\n';
  }
  removeSpillFile(kt);
  releaseBufferMemory(kt);
  return code;
}

}  // namespace kt7
