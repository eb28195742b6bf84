#pragma once
// Temporary files named "$TMP" and a number in a directory, created so that no existing name
// (a symbolic link included) is ever opened: O_CREAT | O_EXCL, mode 0600, the next number
// when a name is taken. The name is removed as soon as the file is open: the program uses only
// the descriptor, so the file goes with the process however it ends (SIGKILL and crashes too).
#include <string>

namespace kt7 {

// The spill file and the move's temporary file are both numbered from here.
inline constexpr int kFirstTempNumber = 2;

class TempFile {
 public:
  TempFile() = default;
  // Creates `dir` + "$TMP" + k for the first free k from `firstNumber`; on failure the result is
  // not open and `error` holds the system's text.
  static TempFile create(const std::string& dir, int firstNumber, std::string& error);
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The name the file was created under (no longer in the directory).
  const std::string& path() const { return path_; }
  // Closes the file now; its space is freed.
  void remove();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace kt7
