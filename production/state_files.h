#pragma once
// Files that other processes read while this one writes them: a descriptor owned and closed,
// a file replaced whole (written to a temporary name beside it, synced and renamed over it, its
// folder synced after, so that a reader sees the old file or the new one, never half of one),
// and a lock held on a file that is itself replaced that way.
#include <cstddef>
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

// `content` becomes the file at `path`: false with the system's text in `error`. Only a regular
// file is replaced (never a device, a folder or a FIFO that the name may stand for); with
// `keepExisting` a file already there is not replaced either, and nothing is written.
bool replaceFile(const std::string& path, const std::string& content, std::string& error,
                 bool keepExisting = false);

// An exclusive lock (flock) on the regular file at `path` (not a symbolic link), which must
// exist. Since the file is replaced by rename while others wait for its lock, the lock is taken
// again until the descriptor locked is the file the name still names. False with `error` set.
bool lockFile(const std::string& path, OwnedFd& fd, std::string& error);
// The whole content of an open file, up to `limit` bytes; `tooLarge` says there was more.
bool readAllOf(int fd, std::string& content, std::string& error, std::size_t limit, bool& tooLarge);
// Creates the folders of `path` that are missing (not the last name).
bool makeParentFolders(const std::string& path, std::string& error);

}  // namespace kt7
