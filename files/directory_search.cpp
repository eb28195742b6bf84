#include "files/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "files/dos_names.h"

namespace kt7 {
namespace {

// A directory stream that closes itself.
class OpenDirectory {
 public:
  explicit OpenDirectory(std::string_view name)
      : dir_(::opendir(name.empty() ? "." : hostPath(name).c_str())) {}
  ~OpenDirectory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;

  bool isOpen() const { return dir_ != nullptr; }
  // The next name, or nullptr at the end.
  const char* next() {
    dirent* entry = ::readdir(dir_);
    return entry == nullptr ? nullptr : entry->d_name;
  }
  // Whether the entry (followed through a symbolic link) is a directory.
  bool isDirectory(const char* name) const {
    struct stat st {};
    return ::fstatat(::dirfd(dir_), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  }

 private:
  DIR* dir_;
};

// "." and ".." come first, as a DOS search returns them; then byte order.
bool before(const std::string& a, const std::string& b) {
  int rankA = a == "." ? 0 : a == ".." ? 1 : 2;
  int rankB = b == "." ? 0 : b == ".." ? 1 : 2;
  return rankA != rankB ? rankA < rankB : a < b;
}

bool equalFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

int searchDirectory(std::string_view directory, std::string_view pattern,
                    std::string_view programName, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  OpenDirectory dir(directory);
  if (!dir.isOpen()) return -1;
  while (const char* name = dir.next()) {
    std::string_view n(name);
    if (isHiddenName(n) || !matchesPattern(pattern, n)) continue;
    bool isDirectory = dir.isDirectory(name);
    if (!isDirectory && (n == programName || n.rfind("$TMP", 0) == 0)) continue;
    entries.push_back({std::string(n), isDirectory});
  }
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return before(a.name, b.name);
  });
  return 0;
}

std::string runningProgramName() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(baseName(std::string_view(path, static_cast<std::size_t>(n))));
}

int findName(std::string_view directory, std::string_view name, std::string& found) {
  std::string path =
      directory.empty() ? std::string(name) : hostPath(directory) + "/" + std::string(name);
  struct stat st {};
  if (::lstat(hostPath(path).c_str(), &st) == 0) {
    found = std::string(name);
    return 0;
  }
  OpenDirectory dir(directory);
  if (!dir.isOpen()) return -1;
  std::vector<std::string> matches;
  while (const char* entry = dir.next())
    if (equalFolded(entry, name)) matches.emplace_back(entry);
  if (matches.empty()) return -1;
  found = *std::min_element(matches.begin(), matches.end(), before);
  return 0;
}

}  // namespace kt7
