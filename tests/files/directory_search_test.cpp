#include "files/directory_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kt7::test {
namespace {

// A directory of the test's own with files and directories by these names ("/" at the end
// makes a directory).
class Directory {
 public:
  explicit Directory(std::initializer_list<const char*> names) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kt7-dir-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    for (std::string name : names) {
      if (name.back() == '/')
        std::filesystem::create_directory(path_ + "/" + name);
      else
        std::ofstream(path_ + "/" + name) << name;
    }
  }
  ~Directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> listed(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const DirectoryEntry& e : entries)
    names.push_back(e.directory ? "<" + e.name + ">" : e.name);
  return names;
}

using Names = std::vector<std::string>;

TEST(DirectorySearch, ListsMatchingEntriesInNameOrder) {
  Directory dir({"b.BIN", "IMG.HEX", "img.hex", "a.hex", ".hidden", ".config/", "$TMP2", "kt7",
                 "sub/", "$TMPDIR/", "-first.bin"});
  struct Search {
    const char* pattern;
    Names names;
  };
  const Search kSearches[] = {
      {"*.*",
       {"<.>", "<..>", "<$TMPDIR>", "-first.bin", "IMG.HEX", "a.hex", "b.BIN", "img.hex", "<sub>"}},
      {"*.HEX", {"IMG.HEX", "a.hex", "img.hex"}},
      {"?.HEX", {"a.hex"}},
      {"*.BIN", {"-first.bin", "b.BIN"}},
      {"SUB", {"<sub>"}},
      {"*.mot", {}},
  };
  for (const Search& s : kSearches) {
    SCOPED_TRACE(s.pattern);
    std::vector<DirectoryEntry> entries{{"stale", false}};
    ASSERT_EQ(searchDirectory(dir.path(), s.pattern, "kt7", entries), 0);
    EXPECT_EQ(listed(entries), s.names);
  }
}

TEST(DirectorySearch, DirectoriesAsTypedWithEitherSlash) {
  Directory dir({"sub/", "sub/x.bin", "sub/deep/", "sub/deep/y.hex"});
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(searchDirectory(dir.path() + "\\sub\\deep", "*.hex", "", entries), 0);
  EXPECT_EQ(listed(entries), Names{"y.hex"});
  ASSERT_EQ(searchDirectory(dir.path() + "/sub", "*.*", "", entries), 0);
  EXPECT_EQ(listed(entries), (Names{"<.>", "<..>", "<deep>", "x.bin"}));
  EXPECT_EQ(searchDirectory(dir.path() + "/none", "*.*", "", entries), -1);
}

TEST(DirectorySearch, TheRunningProgramIsKnownByItsName) {
  EXPECT_EQ(runningProgramName(), "kt7_tests");
}

// A name that exists exactly as typed is that file; only another is looked up without regard to
// case, and then the first in name order is taken.
TEST(DirectorySearch, ExactNameFirstThenWithoutRegardToCase) {
  Directory dir({"IMG.HEX", "img.hex", "b.BIN", "sub/", "sub/Deep.S"});
  struct Lookup {
    const char* name;
    int result;
    const char* found;
  };
  const Lookup kLookups[] = {
      {"img.hex", 0, "img.hex"}, {"IMG.HEX", 0, "IMG.HEX"}, {"Img.Hex", 0, "IMG.HEX"},
      {"B.bin", 0, "b.BIN"},     {"SUB", 0, "sub"},         {"c.bin", -1, ""},
  };
  for (const Lookup& l : kLookups) {
    SCOPED_TRACE(l.name);
    std::string found;
    EXPECT_EQ(findName(dir.path(), l.name, found), l.result);
    EXPECT_EQ(found, l.found);
  }
  std::string found;
  EXPECT_EQ(findName(dir.path() + "\\sub", "deep.s", found), 0);
  EXPECT_EQ(found, "Deep.S");
}

}  // namespace
}  // namespace kt7::test
