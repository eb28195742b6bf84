#include "core/temp_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kt7 {
namespace {

// A directory of the test's own; gone afterwards.
struct Dir {
  Dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kt7-temp-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      found.push_back(entry.path().filename().string());
    return found;
  }
  std::string path;
};

// The file has no name from the moment it is open, so no way out of the program can leave it
// behind; the descriptor alone carries its bytes, and two files at once stay apart.
TEST(TempFile, HasNoNameWhileOpenAndKeepsItsBytes) {
  Dir dir;
  std::string error;
  TempFile first = TempFile::create(dir.path + "/", 2, error);
  TempFile second = TempFile::create(dir.path + "/", 2, error);
  ASSERT_TRUE(first.isOpen()) << error;
  ASSERT_TRUE(second.isOpen()) << error;
  EXPECT_EQ(first.path(), dir.path + "/$TMP2");
  EXPECT_TRUE(dir.names().empty());

  const std::string a = "first file", b = "second";
  ASSERT_EQ(pwrite(first.fd(), a.data(), a.size(), 0), static_cast<ssize_t>(a.size()));
  ASSERT_EQ(pwrite(second.fd(), b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
  std::string back(a.size(), '\0');
  ASSERT_EQ(pread(first.fd(), back.data(), back.size(), 0), static_cast<ssize_t>(a.size()));
  EXPECT_EQ(back, a);

  first.remove();
  EXPECT_FALSE(first.isOpen());
  EXPECT_TRUE(dir.names().empty());
}

// A name that is there already is neither opened nor removed.
TEST(TempFile, LeavesAnExistingNameAlone) {
  Dir dir;
  std::ofstream(dir.path + "/$TMP2") << "someone's";
  std::string error;
  TempFile file = TempFile::create(dir.path + "/", 2, error);
  ASSERT_TRUE(file.isOpen()) << error;
  EXPECT_EQ(file.path(), dir.path + "/$TMP3");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"$TMP2"});
}

}  // namespace
}  // namespace kt7
