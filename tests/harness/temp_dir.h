#pragma once
// A temporary directory of the test's own, made with mkdtemp so that two copies of the suite on
// one machine never share a file; removed with everything in it when the test is done. Its name
// is short: whole paths in it must fit the dialogs' name fields.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kt7::test {

struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/kt7-t-XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Whether a spill file of the program ("$TMP...") is left in it.
  bool hasSpillFiles() const {
    for (const auto& entry : std::filesystem::directory_iterator(path))
      if (entry.path().filename().string().starts_with("$TMP")) return true;
    return false;
  }
  std::string path;
};

}  // namespace kt7::test
