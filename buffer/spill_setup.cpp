#include "buffer/spill_setup.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <new>
#include <ostream>

#include "core/buffer_context.h"

namespace kt7 {
namespace {

constexpr std::int64_t kFreeSpaceCap = 33'554'432;  // 32 MiB

bool isDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string systemTempDirectory(const BufferContext& kt) {
  if (auto dir = kt.env("TMPDIR"); dir && isDirectory(*dir)) return *dir;
  return "/tmp";
}

std::string chooseDirectory(BufferContext& kt) {
  std::string tmp = kt.env("TMP").value_or("");
  kt.store.SpillDir = tmp;
  if (!tmp.empty() && tmp.back() == '\\') kt.store.SpillDir.pop_back();
  std::string dir;
  if (isDirectory(tmp))
    dir = tmp;
  else if (isDirectory(kt.store.SpillDir))
    dir = kt.store.SpillDir;
  else if (isDirectory(systemTempDirectory(kt)))
    dir = systemTempDirectory(kt);
  else
    dir = ".";
  // Only "/" separates directories here; a name ending in a backslash is a name like any other.
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::int32_t freeBytes(const std::string& dir) {
  struct statvfs fs {};
  if (statvfs(dir.c_str(), &fs) != 0) return 0;
  std::int64_t bytes =
      static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
  return static_cast<std::int32_t>(bytes > kFreeSpaceCap ? kFreeSpaceCap : bytes);
}

}  // namespace

bool allocateBufferMemory(BufferContext& kt) {
  kt.store.window.reset(new (std::nothrow) std::uint8_t[kWindowSize]);
  if (kt.store.window) kt.store.workArea.reset(new (std::nothrow) std::uint8_t[kFileWorkAreaSize]);
  if (!kt.store.window || !kt.store.workArea) {
    releaseBufferMemory(kt);
    return false;
  }
  return true;
}

void releaseBufferMemory(BufferContext& kt) {
  kt.store.window.reset();
  kt.store.workArea.reset();
}

bool createSpillFile(BufferContext& kt) {
  std::string dir = chooseDirectory(kt);
  kt.store.SpillFreeBytes = freeBytes(dir);
  std::string error;
  kt.store.spill = TempFile::create(dir, kFirstTempNumber, error);
  if (!kt.store.spill.isOpen()) {
    kt.err << " Drive error occured!: " << error << '\n';
    return false;
  }
  kt.store.tempDir = dir;
  return true;
}

void removeSpillFile(BufferContext& kt) {
  kt.store.spill.remove();
}

}  // namespace kt7
