#include "harness/spill_faults.h"

#include <memory>

#include "buffer/fd_io.h"

namespace kt7::test {

void failSpillTransfers(BufferContext& kt, int writesBeforeFault, int readsBeforeFault) {
  auto writes = std::make_shared<int>(writesBeforeFault);
  auto reads = std::make_shared<int>(readsBeforeFault);
  // Counts one transfer: false when it is to fail.
  auto passes = [](int& left) {
    if (left == 0) return false;
    if (left > 0) --left;
    return true;
  };
  kt.store.io.write = [=](int fd, const void* bytes, std::size_t size, off_t offset) {
    return passes(*writes) && writeAll(fd, bytes, size, offset);
  };
  kt.store.io.read = [=](int fd, void* bytes, std::size_t size, bool& failed,
                         off_t offset) -> std::size_t {
    if (passes(*reads)) return readUpTo(fd, bytes, size, failed, offset);
    failed = true;
    return 0;
  };
}

}  // namespace kt7::test
