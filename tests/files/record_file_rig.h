#pragma once
// A buffer rig for the record-file readers and writers: text files in the test's directory,
// loaded or saved through an open descriptor, and what the loader showed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buffer/buffer_rig.h"

namespace kt7::test {

using Bytes = std::vector<std::uint8_t>;
using Loader = int (*)(Kt7&, int, std::int32_t);
using Saver = int (*)(Kt7&, int, std::int32_t, std::int32_t);

// An open file that closes itself.
struct OpenFile {
  int fd;
  explicit OpenFile(const std::string& path, int flags = O_RDONLY, mode_t mode = 0644)
      : fd(::open(path.c_str(), flags, mode)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

inline Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}
inline std::string textOf(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class RecordFileRig : public BufferRig {
 public:
  // Loads `text` as a file with `loader`; a "Bad record type." box is answered with one key.
  int load(Loader loader, const std::string& text, std::int32_t offset = 0) {
    return loadFile(loader, makeFile("in.txt", bytesOf(text)), offset);
  }
  int loadFile(Loader loader, const std::string& path, std::int32_t offset = 0) {
    waitedOn.clear();
    if (keys().exhausted())
      keys().call([this] { waitedOn = text(8, 4, 16) + text(9, 4, 14); }).key(0x1C0D);
    OpenFile file(path);
    EXPECT_GE(file.fd, 0) << path;
    int result = loader(kt, file.fd, offset);
    badRecordShown = waitedOn == "Bad record type.Press any key.";
    return result;
  }
  // Saves [start, end] with `saver` into `name` in the test's directory; the file's text.
  std::string save(Saver saver, std::int32_t start, std::int32_t end,
                   const std::string& name = "out.txt") {
    std::string path = dir() + "/" + name;
    {
      OpenFile file(path, O_WRONLY | O_CREAT | O_TRUNC);
      EXPECT_EQ(saver(kt, file.fd, start, end), 0);
    }
    return textOf(readFile(path));
  }
  bool overflowShown() const {
    return text(8, 4, 17) == "Buffer overfllow." &&
           text(9, 4, 28) == "Over fllow data was ignored.";
  }

  std::string waitedOn;
  bool badRecordShown = false;
};

}  // namespace kt7::test
