#include "files/binary_file.h"

#include "buffer/buffer_file_copy.h"

namespace kt7 {

// A binary file is the plain image of the stretch of the buffer that it holds.
int loadBinary(Kt7& kt, int fd, std::int32_t loadAddress, std::int32_t& count) {
  return copyFileToBuffer(kt, fd, loadAddress, count);
}

int saveBinary(Kt7& kt, int fd, std::int32_t start, std::int32_t end) {
  return copyBufferToFile(kt, fd, start, end);
}

}  // namespace kt7
