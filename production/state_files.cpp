/*
 * Replaces, locks and reads files shared between processes, and owns the descriptors that this
 * needs. A replacement gives the name a new inode, so a lock taken on the old one no longer guards
 * the name; the locking loop therefore compares the two after each wait. Failures come back as
 * false with a text, and the descriptors opened on the way close themselves.
 */
#include "production/state_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "buffer/fd_io.h"

namespace kt7 {

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and then keep -1.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// The caller must close what it gets; the destructor then finds -1 and does nothing.
int OwnedFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// Reads errno, so it must run before another call can change it.
std::string failure(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

}  // namespace

bool makeParentFolders(const std::string& path, std::string& error) {
  // The search starts at 1 to skip a leading slash: "/a/b/c.txt" makes "/a", then "/a/b". A folder
  // already there is no error.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      error = failure(folder);
      return false;
    }
  }
  return true;
}

bool replaceFile(const std::string& path, const std::string& content, std::string& error,
                 bool keepExisting) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  // In the target's own folder, because neither a rename nor a hard link can cross file systems.
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  // mkstemp needs a terminated string and writes the chosen name into it.
  name.push_back(0);
  OwnedFd fd(::mkstemp(name.data()));
  if (!fd.isOpen()) {
    error = failure(path);
    return false;
  }
  // mkstemp makes the file private; the file replaced is as readable as any file made here.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // A umask of 022 gives mode 0644. The sync comes before the new name, so that the name never
  // stands for content not yet on the disk.
  bool ok = ::fchmod(fd.get(), 0666 & ~mask) == 0 &&
            writeAll(fd.get(), content.data(), content.size()) && ::fsync(fd.get()) == 0;
  // Closing can still report a write error, so its result counts; release() keeps the destructor
  // from closing the descriptor twice.
  if (ok) ok = ::close(fd.release()) == 0;
  // A link to the new name fails where a file is already there; a rename replaces it.
  if (ok)
    ok = keepExisting ? ::link(name.data(), path.c_str()) == 0
                      : ::rename(name.data(), path.c_str()) == 0;
  if (!ok) {
    // The text is built before the unlink, which could change errno.
    error = errno == EEXIST && keepExisting ? path + ": the file exists" : failure(path);
    ::unlink(name.data());
    return false;
  }
  // The link left the file with two names; the temporary one goes.
  if (keepExisting) ::unlink(name.data());
  // The new name itself lasts once its folder is on the disk too.
  const std::size_t slash = path.rfind('/');
  // "a/b" gives "a/", and a bare "b" gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.isOpen() || ::fsync(dir.get()) != 0) {
    error = failure(folder);
    return false;
  }
  return true;
}

bool lockFile(const std::string& path, OwnedFd& fd, std::string& error) {
  for (;;) {
    // Not opened through a symbolic link, and without waiting on a FIFO or a device.
    OwnedFd f(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!f.isOpen()) {
      error = errno == ELOOP ? path + ": a symbolic link, not the file itself" : failure(path);
      return false;
    }
    struct stat kind {};
    if (::fstat(f.get(), &kind) != 0 || !S_ISREG(kind.st_mode)) {
      error = path + ": not a regular file";
      return false;
    }
    int r;
    // A signal can interrupt the wait, which then starts again.
    while ((r = ::flock(f.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      error = failure(path);
      return false;
    }
    struct stat locked {
    }, named{};
    // Device and inode together identify a file. On a mismatch the loop goes round, and the
    // descriptor's destructor drops the lock on the old file.
    if (::fstat(f.get(), &locked) != 0) {
      error = failure(path);
      return false;
    }
    // Another process replaced the file while this one waited: lock the new one.
    if (::stat(path.c_str(), &named) != 0 || named.st_ino != locked.st_ino ||
        named.st_dev != locked.st_dev)
      continue;
    fd = std::move(f);
    return true;
  }
}

bool readAllOf(int fd, std::string& content, std::string& error, std::size_t limit,
               bool& tooLarge) {
  content.clear();
  tooLarge = false;
  char piece[4096];
  for (off_t at = 0;;) {
    bool failed = false;
    std::size_t got = readUpTo(fd, piece, sizeof piece, failed, at);
    if (failed) {
      error = std::strerror(errno);
      return false;
    }
    content.append(piece, got);
    // Exactly `limit` bytes is not too large. With a limit of 5000, a 9000-byte file is cut after
    // the second piece, at 8192 bytes, back to 5000.
    if (content.size() > limit) {
      tooLarge = true;
      content.resize(limit);
      return true;
    }
    // A short piece means the end; a file of exactly 4096 bytes takes one more read, which gets
    // nothing.
    if (got < sizeof piece) return true;
    at += static_cast<off_t>(got);
  }
}

}  // namespace kt7
