#include "files/save_file.h"

#include "buffer/binary_image.h"
#include "buffer/disk_full_box.h"
#include "buffer/fd_io.h"
#include "files/intel_hex.h"
#include "files/motorola.h"

namespace kt7 {
namespace {

int writeByFormat(Kt7& kt, FileFormat format, int fd, std::int32_t start, std::int32_t end) {
  switch (format) {
    case FileFormat::kIntelHex:
      return saveIntelHex(kt, fd, start, end);
    case FileFormat::kMotorola:
      return saveMotorola(kt, fd, start, end);
    case FileFormat::kBinary:
      break;
  }
  return saveBinary(kt, fd, start, end);
}

}  // namespace

int saveByFormat(Kt7& kt, FileFormat format, int fd, std::int32_t start, std::int32_t end) {
  const int result = writeByFormat(kt, format, fd, start, end);
  if (result == kWriteFailed) showDiskFullBox(kt);
  return result == 0 ? 0 : -1;
}

}  // namespace kt7
