#pragma once
// A file the dialogs read or write, opened without waiting: a named pipe with nobody at the other
// end must not hold the program in the open. The descriptor blocks as usual once it is open.
#include <sys/types.h>

#include <string>

namespace kt7 {

class OpenFile {
 public:
  OpenFile(const std::string& path, int flags, mode_t mode = 0666);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // The descriptor, or -1 with `error` (an errno value) when the open failed.
  int fd() const { return fd_; }
  int error() const { return error_; }
  // Closes now: 0, or the errno value of a close that failed (data lost on its way out).
  int close();

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace kt7
