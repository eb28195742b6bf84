// The Debian package made by CPack from this build: what it holds, what it depends on, and the
// programs, manual pages and completion working from a root it was unpacked into. Everything
// is written inside the test's own temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/kt7_on_terminal.h"
#include "harness/tool_run.h"
#include "packaging/bash_completion.h"

namespace kt7::test {
namespace {

using e2e::TempDir;
constexpr auto kPatience = std::chrono::seconds(120);

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A command of the system, found on the usual path; its output and exit code.
ToolRun runSystem(std::vector<std::string> argv, const std::string& cwd) {
  argv.insert(argv.begin(), {"/usr/bin/env", "-C", cwd, "PATH=/usr/bin:/bin:/usr/sbin:/sbin"});
  return runTool(argv, kPatience);
}

// One entry of dpkg-deb -c: "-rwxr-xr-x root/root 433704 2026-01-01 12:00 ./usr/bin/kt7".
struct Entry {
  std::string mode, owner, link;  // link: the target of a symbolic link
};

std::map<std::string, Entry> contentsOf(const std::string& listing) {
  std::map<std::string, Entry> files;
  std::regex line(R"((\S+)\s+(\S+)\s+\d+\s+\S+\s+\S+\s+\.(/\S*)(?: -> (\S+))?)");
  std::istringstream lines(listing);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    if (!m.empty() && m[1].str()[0] != 'd') files[m[3]] = {m[1], m[2], m[4]};
  }
  return files;
}

// The package made from this build and unpacked into a root of its own.
struct Package {
  std::string tmp, deb, root;
};

// Exactly these files, owned by root, with the modes Debian gives them; the completion of
// kt7-sim a link to kt7's.
void holdsTheProgramsPagesCompletionAndDocuments(const Package& p) {
  ToolRun listing = runSystem({"dpkg-deb", "-c", p.deb}, p.tmp);
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  std::map<std::string, Entry> files = contentsOf(listing.out);
  const std::map<std::string, std::string> expected = {
      {"/usr/bin/kt7", "-rwxr-xr-x"},
      {"/usr/bin/kt7-sim", "-rwxr-xr-x"},
      {"/usr/share/man/man1/kt7.1.gz", "-rw-r--r--"},
      {"/usr/share/man/man1/kt7-sim.1.gz", "-rw-r--r--"},
      {"/usr/share/bash-completion/completions/kt7", "-rw-r--r--"},
      {"/usr/share/bash-completion/completions/kt7-sim", "lrwxrwxrwx"},
      {"/usr/share/doc/kt7/README.md", "-rw-r--r--"},
      {"/usr/share/doc/kt7/60-kt7.rules", "-rw-r--r--"},
      {"/usr/share/kt7/progress.schema.json", "-rw-r--r--"},
      {"/usr/share/kt7/report.schema.json", "-rw-r--r--"},
  };
  std::vector<std::string> names, expectedNames;
  for (const auto& [name, entry] : files) names.push_back(name);
  for (const auto& [name, mode] : expected) expectedNames.push_back(name);
  EXPECT_EQ(names, expectedNames);
  for (const auto& [name, mode] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files[name].mode, mode);
    EXPECT_EQ(files[name].owner, "root/root");
  }
  EXPECT_EQ(files["/usr/share/bash-completion/completions/kt7-sim"].link, "kt7");
  // Folders too: no write bit for others, whatever the umask of the build.
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("d")) {
      EXPECT_TRUE(line.starts_with("drwxr-xr-x root/root")) << line;
    }
  }
}

// Name, version and the libraries the binaries link, as dpkg-shlibdeps found them.
void dependsOnTheLibrariesItsBinariesLink(const Package& p) {
  ToolRun fields =
      runSystem({"dpkg-deb", "-f", p.deb, "Package", "Version", "Depends", "Maintainer"}, p.tmp);
  ASSERT_EQ(fields.exitCode, 0) << fields.err;
  EXPECT_NE(fields.out.find("Package: kt7\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Version: " KT7_VERSION "\n"), std::string::npos) << fields.out;
  EXPECT_TRUE(std::regex_search(fields.out, std::regex(R"(Depends: .*\blibc6 \(>= [0-9.]+\))")))
      << fields.out;
  EXPECT_TRUE(std::regex_search(fields.out, std::regex(R"(Depends: .*\blibstdc\+\+6\b)")))
      << fields.out;
  // The binaries without their debugging sections, as Debian ships them.
  ToolRun sections = runSystem({"readelf", "-S", p.root + "/usr/bin/kt7"}, p.tmp);
  ASSERT_EQ(sections.exitCode, 0) << sections.err;
  EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos);
}

// Unpacked into a root of its own, the programs run from there: the version, a batch run
// against the simulated programmer, and kt7-sim.
void programsRunFromTheUnpackedRoot(const Package& p) {
  const std::string kt7 = p.root + "/usr/bin/kt7";
  ToolRun version = runTool({kt7, "--version"}, kPatience);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "kt7 " KT7_VERSION "\n");
  ToolRun simVersion = runTool({p.root + "/usr/bin/kt7-sim", "--version"}, kPatience);
  EXPECT_EQ(simVersion.out, "kt7-sim " KT7_VERSION "\n");

  TempDir work;
  ToolRun batch = runTool({"/usr/bin/env", "-C", work.path, "TMP=" + work.path, kt7,
                           "--sim=clock=virtual", "T=D27C256", "Q"},
                          kPatience);
  EXPECT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_EQ(batch.err, "");
  EXPECT_NE(batch.out.find("ROM_Type      D27C256"), std::string::npos) << batch.out;
  EXPECT_TRUE(batch.out.ends_with("CLEAR\n")) << batch.out;
  EXPECT_FALSE(work.hasSpillFiles());
}

// The manual pages are the ones of doc/, compressed; the documents are the repository's own.
void pagesAndDocumentsAreTheRepositorys(const Package& p) {
  for (const char* page : {"kt7", "kt7-sim"}) {
    SCOPED_TRACE(page);
    ToolRun text = runSystem(
        {"gzip", "-dc", p.root + "/usr/share/man/man1/" + std::string(page) + ".1.gz"}, p.tmp);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, slurp(std::string(KT7_SOURCE_DIR) + "/doc/" + page + ".1"));
  }
  EXPECT_EQ(slurp(p.root + "/usr/share/doc/kt7/60-kt7.rules"),
            slurp(std::string(KT7_SOURCE_DIR) + "/doc/60-kt7.rules"));
  EXPECT_EQ(slurp(p.root + "/usr/share/doc/kt7/README.md"),
            slurp(std::string(KT7_SOURCE_DIR) + "/README.md"));
  // The schemas where the report's "$schema" and the progress lines' point.
  for (const char* schema : {"report.schema.json", "progress.schema.json"})
    EXPECT_EQ(slurp(p.root + "/usr/share/kt7/" + schema),
              slurp(std::string(KT7_SOURCE_DIR) + "/schema/" + schema));
}

// The installed completion, loaded as bash-completion loads it (by the command's name, kt7-sim
// through its link), completes with the installed programs.
void completionWorksWithTheInstalledPrograms(const Package& p) {
  const std::string path = p.root + "/usr/bin:/usr/bin:/bin";
  const std::string completions = p.root + "/usr/share/bash-completion/completions/";
  Completion kt7 = completeInBash(completions + "kt7", "kt7 T=D27C25", path, p.tmp);
  EXPECT_EQ(kt7.exitCode, 0) << kt7.err;
  EXPECT_EQ(kt7.answers, std::vector<std::string>{"D27C256"});
  Completion sim =
      completeInBash(completions + "kt7-sim", "kt7-sim fw=40,chip=D27C25", path, p.tmp);
  EXPECT_EQ(sim.exitCode, 0) << sim.err;
  EXPECT_EQ(sim.answers, std::vector<std::string>{"D27C256"});
}

// cpack -G DEB with this build's configuration, into the test's folder; the package listed
// with dpkg-deb -c, unpacked with dpkg -x, and run from there.
TEST(DebianPackage, IsBuiltListedUnpackedAndRun) {
  TempDir tmp;
  Package p{tmp.path, "", tmp.path + "/root"};
  ToolRun made =
      runSystem({KT7_CPACK, "-G", "DEB", "--config",
                 std::string(KT7_BUILD_DIR) + "/CPackConfig.cmake", "-B", tmp.path + "/out"},
                tmp.path);
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err
                              << "\n(dpkg-shlibdeps comes with the Debian package dpkg-dev, "
                                 "which ./build.sh installs)";
  ToolRun arch = runSystem({"dpkg", "--print-architecture"}, tmp.path);
  p.deb = tmp.path + "/out/kt7_" KT7_VERSION "_" + arch.out.substr(0, arch.out.find('\n')) + ".deb";
  ASSERT_TRUE(std::filesystem::exists(p.deb)) << p.deb << "\n" << made.out;
  ToolRun unpacked = runSystem({"dpkg", "-x", p.deb, p.root}, tmp.path);
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
  {
    SCOPED_TRACE("what it holds");
    holdsTheProgramsPagesCompletionAndDocuments(p);
  }
  {
    SCOPED_TRACE("what it depends on");
    dependsOnTheLibrariesItsBinariesLink(p);
  }
  {
    SCOPED_TRACE("the programs");
    programsRunFromTheUnpackedRoot(p);
  }
  {
    SCOPED_TRACE("pages and documents");
    pagesAndDocumentsAreTheRepositorys(p);
  }
  {
    SCOPED_TRACE("completion");
    completionWorksWithTheInstalledPrograms(p);
  }
}

}  // namespace
}  // namespace kt7::test
