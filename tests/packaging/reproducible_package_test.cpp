// The same sources give the same Debian package, byte for byte, from another folder: kt7 and
// kt7-sim built again from a copy of the sources elsewhere, without a compiler cache, and both
// packages made at one SOURCE_DATE_EPOCH. Only what the package holds is built again, not the
// tests. Everything is written inside the test's own temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/sanitizer_build.h"
#include "harness/temp_dir.h"

namespace kt7::test {
namespace {

namespace fs = std::filesystem;

// Any time will do, as long as both packages are made with the same.
constexpr const char* kEpoch = "1767225600";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A shell command run in the system's environment without the compiler cache or the build
// flags of whoever runs the suite (the build's own flags are passed on explicitly), its output
// into LOG; whether it succeeded. The compiler needs more memory than the tools' runs get.
bool run(const std::vector<std::string>& argv, const std::string& log) {
  std::string line =
      "env -u CMAKE_CXX_COMPILER_LAUNCHER -u CXXFLAGS -u CPPFLAGS -u LDFLAGS CCACHE_DISABLE=1";
  for (const std::string& word : argv) line += " " + quoted(word);
  line += " >" + quoted(log) + " 2>&1 </dev/null";
  return std::system(line.c_str()) == 0;
}

// The sources as they are in this checkout, edits and all, without the version control's
// folder and without any build folder (one that holds a CMakeCache.txt).
void copySources(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path relative = fs::relative(it->path(), from);
    const bool hidden = it.depth() == 0 && relative.string().starts_with(".");
    if (hidden || (it->is_directory() && fs::exists(it->path() / "CMakeCache.txt"))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink())
      fs::copy_symlink(it->path(), to / relative);
    else if (it->is_directory())
      fs::create_directories(to / relative);
    else
      fs::copy_file(it->path(), to / relative);
  }
}

// The files of two unpacked packages (data and control) that differ, or are in one only.
std::vector<std::string> differingFiles(const fs::path& a, const fs::path& b) {
  std::vector<std::string> names;
  for (const auto& [one, other] : {std::pair{a, b}, std::pair{b, a}}) {
    for (const auto& entry : fs::recursive_directory_iterator(one)) {
      if (entry.is_directory()) continue;
      const fs::path relative = fs::relative(entry.path(), one);
      if (!fs::exists(other / relative) || slurp(entry.path()) != slurp(other / relative))
        names.push_back(relative.string());
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

TEST(ReproduciblePackage, IsTheSameFromAnotherFolder) {
  if (kSanitizerBuild) GTEST_SKIP() << "the package is made from the plain build, not this one";
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const fs::path root = tmp.path;
  const fs::path sources = root / "elsewhere" / "kt7-sources";
  const fs::path build = root / "another-build";
  copySources(KT7_SOURCE_DIR, sources);
  ASSERT_TRUE(fs::exists(sources / "CMakeLists.txt"));

  const std::string jobs = std::to_string(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  const std::string log = (root / "log").string();
  ASSERT_TRUE(
      run({KT7_CMAKE, "-S", sources, "-B", build, "-G", KT7_GENERATOR,
           "-DCMAKE_BUILD_TYPE=" KT7_BUILD_TYPE, "-DCMAKE_CXX_COMPILER=" KT7_CXX_COMPILER,
           "-DCMAKE_CXX_FLAGS=" KT7_CXX_FLAGS, "-DCMAKE_EXE_LINKER_FLAGS=" KT7_EXE_LINKER_FLAGS},
          log))
      << slurp(log);
  ASSERT_TRUE(
      run({KT7_CMAKE, "--build", build, "-j", jobs, "--target", "kt7", "kt7-sim", "kt7_documents"},
          log))
      << slurp(log);

  std::vector<fs::path> debs;
  for (const auto& [from, into] :
       {std::pair<fs::path, fs::path>{KT7_BUILD_DIR, root / "here"}, {build, root / "there"}}) {
    ASSERT_TRUE(run({"env", std::string("SOURCE_DATE_EPOCH=") + kEpoch, KT7_CPACK, "-G", "DEB",
                     "--config", from / "CPackConfig.cmake", "-B", into},
                    log))
        << slurp(log);
    std::vector<fs::path> made;
    for (const auto& entry : fs::directory_iterator(into))
      if (entry.path().extension() == ".deb") made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u) << into;
    debs.push_back(made[0]);
  }
  EXPECT_EQ(debs[0].filename(), debs[1].filename());
  const std::string here = slurp(debs[0]), there = slurp(debs[1]);
  ASSERT_FALSE(here.empty());
  if (here == there) return;

  // Which files differ, to start the search with.
  for (std::size_t i = 0; i < 2; ++i) {
    const fs::path unpacked = root / ("unpacked" + std::to_string(i));
    ASSERT_TRUE(run({"dpkg-deb", "-R", debs[i], unpacked}, log)) << slurp(log);
  }
  std::string names;
  for (const std::string& name : differingFiles(root / "unpacked0", root / "unpacked1"))
    names += "\n  " + name;
  ADD_FAILURE() << "the package made in " << KT7_BUILD_DIR << " and the one made in " << build
                << " from a copy of the sources differ; their files that differ:"
                << (names.empty() ? std::string("\n  (none: the archive itself)") : names);
}

}  // namespace
}  // namespace kt7::test
