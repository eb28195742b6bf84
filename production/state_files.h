#pragma once
// Files that other processes read while this one writes them: a descriptor owned and closed,
// a file replaced whole (written to a temporary name beside it, synced and renamed over it, so
// that a reader sees the old file or the new one, never half of one), and a lock held on a file
// that is itself replaced that way.
#include <string>

namespace kt7 {

// Closes its descriptor on every way out.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd();
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// `content` becomes the file at `path`: false with the system's text in `error`.
bool replaceFile(const std::string& path, const std::string& content, std::string& error);

// An exclusive lock (flock) on the file at `path`, created when absent (its folder too). Since
// the file is replaced by rename while others wait for its lock, the lock is taken again until
// the descriptor locked is the file the name still names. False with `error` set.
bool lockFile(const std::string& path, OwnedFd& fd, std::string& error);
// The whole content of an open file.
bool readAllOf(int fd, std::string& content, std::string& error);
// Creates the folders of `path` that are missing (not the last name).
bool makeParentFolders(const std::string& path, std::string& error);

}  // namespace kt7
