// The Debian package made by CPack from this build: what it holds, what it depends on, and the
// programs, manual pages and completion working from a root it was unpacked into; its
// changelog and copyright file, and what lintian, Debian's package checker, says of it.
// Everything is written inside the test's own temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/kt7_on_terminal.h"
#include "harness/sanitizer_build.h"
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
      {"/usr/share/doc/kt7/copyright", "-rw-r--r--"},
      {"/usr/share/doc/kt7/changelog.gz", "-rw-r--r--"},
      {"/usr/share/lintian/overrides/kt7", "-rw-r--r--"},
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
  // The binaries without their debugging sections and the compilers' names, as Debian ships
  // them, and hardened as Debian builds them: position-independent, the dynamic symbols' table
  // read-only and bound at start, the C library's checked calls.
  for (const char* program : {"kt7", "kt7-sim"}) {
    SCOPED_TRACE(program);
    const std::string path = p.root + "/usr/bin/" + program;
    ToolRun sections = runSystem({"readelf", "-S", "-W", path}, p.tmp);
    ASSERT_EQ(sections.exitCode, 0) << sections.err;
    EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos);
    EXPECT_EQ(sections.out.find(" .comment "), std::string::npos) << sections.out;
    ToolRun dynamic = runSystem({"readelf", "-d", "-l", "-W", "--dyn-syms", path}, p.tmp);
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.err;
    EXPECT_TRUE(std::regex_search(dynamic.out, std::regex(R"(\(FLAGS_1\)\s+Flags: .*\bNOW\b)")));
    EXPECT_TRUE(std::regex_search(dynamic.out, std::regex(R"(\(FLAGS_1\)\s+Flags: .*\bPIE\b)")));
    EXPECT_NE(dynamic.out.find("GNU_RELRO"), std::string::npos);
    // Calls of the C library's checked functions (the sanitizers' runtime has its own).
    if (!kSanitizerBuild) {
      EXPECT_TRUE(std::regex_search(dynamic.out, std::regex(R"(\bUND __[a-z]+_chk@)")));
    }
  }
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

// The manual pages are the ones of doc/, compressed, with the program's version and the date
// of the newest entry of CHANGELOG.md ("January 2027" for 2027-01-04) in their title line;
// the documents are the repository's own.
void pagesAndDocumentsAreTheRepositorys(const Package& p) {
  const std::string changelog = slurp(std::string(KT7_SOURCE_DIR) + "/CHANGELOG.md");
  std::smatch newest;
  ASSERT_TRUE(std::regex_search(changelog, newest,
                                std::regex(R"(\n## [^ ]+ - ([0-9]{4})-([0-9]{2})-[0-9]{2}\n)")));
  const char* const months[] = {"January",   "February", "March",    "April",
                                "May",       "June",     "July",     "August",
                                "September", "October",  "November", "December"};
  const std::string date = std::string(months[std::stoi(newest[2]) - 1]) + " " + newest[1].str();
  for (const char* page : {"kt7", "kt7-sim"}) {
    SCOPED_TRACE(page);
    ToolRun text = runSystem(
        {"gzip", "-dc", p.root + "/usr/share/man/man1/" + std::string(page) + ".1.gz"}, p.tmp);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    std::string source = slurp(std::string(KT7_SOURCE_DIR) + "/doc/" + page + ".1");
    for (auto [field, value] : {std::pair<std::string, std::string>{"@KT7_MAN_DATE@", date},
                                {"@PROJECT_VERSION@", KT7_VERSION}}) {
      std::size_t at = source.find(field);
      ASSERT_NE(at, std::string::npos) << field;
      source.replace(at, field.size(), value);
    }
    EXPECT_EQ(text.out, source);
    EXPECT_TRUE(text.out.starts_with(".TH ")) << text.out.substr(0, 80);
    EXPECT_NE(
        text.out.substr(0, text.out.find('\n')).find(" \"" + date + "\" \"kt7 " KT7_VERSION "\" "),
        std::string::npos)
        << text.out.substr(0, 80);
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

// Each "## VERSION - YYYY-MM-DD" heading of CHANGELOG.md, newest first.
std::vector<std::pair<std::string, std::string>> changelogHeadings() {
  const std::string text = slurp(std::string(KT7_SOURCE_DIR) + "/CHANGELOG.md");
  std::vector<std::pair<std::string, std::string>> headings;
  std::regex heading(R"((?:^|\n)## ([^ \n]+) - ([0-9-]+)(?=\n))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), heading);
       it != std::sregex_iterator(); ++it)
    headings.emplace_back((*it)[1], (*it)[2]);
  return headings;
}

// Each value of FIELD in the stanzas of dpkg-parsechangelog's output, in order.
std::vector<std::string> fieldValues(const std::string& stanzas, const std::string& field) {
  std::vector<std::string> values;
  std::regex line("(?:^|\n)" + field + ": ([^\n]*)");
  for (auto it = std::sregex_iterator(stanzas.begin(), stanzas.end(), line);
       it != std::sregex_iterator(); ++it)
    values.push_back((*it)[1]);
  return values;
}

// The changelog is CHANGELOG.md as Debian's own parser reads a changelog: an entry for each
// version, newest (this build's version) first, on its date; every entry signed by the
// package's maintainer, as the copyright file names its contact, all from the one setting.
void changelogAndCopyrightNameTheVersionAndTheMaintainer(const Package& p) {
  const std::string unpacked = p.tmp + "/changelog";
  ToolRun text = runSystem({"gzip", "-dc", p.root + "/usr/share/doc/kt7/changelog.gz"}, p.tmp);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::ofstream(unpacked, std::ios::binary) << text.out;
  ToolRun parsed =
      runSystem({"dpkg-parsechangelog", "-l", unpacked, "--format", "rfc822", "--all"}, p.tmp);
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
  EXPECT_EQ(parsed.err, "") << text.out;  // a malformed line is a warning here
  std::vector<std::string> versions, dates;
  for (const auto& [version, date] : changelogHeadings()) {
    versions.push_back(version);
    ToolRun rfc = runSystem({"date", "-u", "-R", "-d", date}, p.tmp);
    dates.push_back(rfc.out.substr(0, rfc.out.find('\n')));
  }
  ASSERT_FALSE(versions.empty());
  EXPECT_EQ(versions.front(), KT7_VERSION);
  EXPECT_EQ(fieldValues(parsed.out, "Version"), versions);
  EXPECT_EQ(fieldValues(parsed.out, "Date"), dates);

  ToolRun control = runSystem({"dpkg-deb", "-f", p.deb, "Maintainer"}, p.tmp);
  ASSERT_EQ(control.exitCode, 0) << control.err;
  const std::string maintainer = control.out.substr(0, control.out.find('\n'));
  EXPECT_TRUE(maintainer.starts_with("The kt7 developers <")) << maintainer;
  EXPECT_EQ(maintainer.find("localhost"), std::string::npos) << maintainer;
  for (const std::string& signer : fieldValues(parsed.out, "Maintainer"))
    EXPECT_EQ(signer, maintainer);
  const std::string copyright = slurp(p.root + "/usr/share/doc/kt7/copyright");
  EXPECT_EQ(fieldValues(copyright, "Upstream-Contact"), std::vector<std::string>{maintainer});
}

// The paragraphs of a copyright file (Debian's copyright-format 1.0), split at empty lines.
std::vector<std::string> paragraphsOf(const std::string& text) {
  std::vector<std::string> paragraphs{""};
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back() += line + "\n";
    }
  }
  if (paragraphs.back().empty()) paragraphs.pop_back();
  return paragraphs;
}

// The copyright file in the machine-readable format: the project's own files under the licence
// of LICENSE (whose text it carries word for word), and each library the programs hold or link
// named with its licence, whose text (or, for one Debian keeps in common-licenses, the path to
// it) is a paragraph of its own.
void copyrightNamesTheLicenceAndTheLibraries(const Package& p) {
  const std::vector<std::string> paragraphs =
      paragraphsOf(slurp(p.root + "/usr/share/doc/kt7/copyright"));
  ASSERT_GE(paragraphs.size(), 3u);
  const std::string& header = paragraphs[0];
  EXPECT_TRUE(header.starts_with(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
      << header;
  EXPECT_NE(header.find("\nUpstream-Name: kt7\n"), std::string::npos) << header;
  EXPECT_EQ(paragraphs[1], "Files: *\nCopyright: 2026-2027 The kt7 developers\nLicense: Expat\n");
  std::map<std::string, std::string> licences;  // short name: text, as in the file
  for (std::size_t i = 2; i < paragraphs.size(); ++i) {
    std::smatch m;
    const std::string& paragraph = paragraphs[i];
    ASSERT_TRUE(std::regex_search(paragraph, m, std::regex(R"(^License: ([^\n]+)\n)")))
        << paragraph;
    EXPECT_FALSE(licences.contains(m[1])) << m[1];
    licences[m[1]] = m.suffix();
  }
  // LICENSE, from its permission notice on, as the paragraph's lines: each indented by one
  // space, an empty line as " .".
  const std::string licence = slurp(std::string(KT7_SOURCE_DIR) + "/LICENSE");
  ASSERT_TRUE(licence.starts_with("MIT License\n\nCopyright (c) 2026-2027 The kt7 developers\n\n"))
      << licence.substr(0, 80);
  std::string expat;
  std::istringstream lines(licence.substr(licence.find("Permission")));
  for (std::string line; std::getline(lines, line);)
    expat += line.empty() ? " .\n" : " " + line + "\n";
  EXPECT_EQ(licences["Expat"], expat);

  const std::map<std::string, std::string> libraries = {{"nlohmann-json", "Expat"},
                                                        {"toml++", "Expat"},
                                                        {"OpenSSL's libcrypto", "Apache-2.0"},
                                                        {"zlib", "Zlib"},
                                                        {"libpq", "PostgreSQL"}};
  // The header's comment: a block for each library,
  // " LIBRARY ...: [Portions ]Copyright YEARS ... License: NAME."
  std::vector<std::string> blocks;
  for (std::size_t at = header.find("\nComment: "); at != std::string::npos;) {
    std::size_t end = header.find("\n .\n", at + 1);
    blocks.push_back(header.substr(at + 1, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? end : end + 3;
  }
  for (const auto& [library, name] : libraries) {
    SCOPED_TRACE(library);
    const std::string start = " " + library;
    auto block = std::find_if(blocks.begin(), blocks.end(),
                              [&](const std::string& b) { return b.starts_with(start); });
    ASSERT_NE(block, blocks.end()) << header;
    std::string words = std::regex_replace(*block, std::regex(R"(\s+)"), " ");
    EXPECT_TRUE(std::regex_search(words, std::regex(": (Portions )?Copyright [0-9]{4}"))) << *block;
    EXPECT_TRUE(words.ends_with(" License: " + name + ". ")) << *block;
    EXPECT_TRUE(licences.contains(name));
  }
  EXPECT_NE(licences["Apache-2.0"].find("/usr/share/common-licenses/Apache-2.0"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("/usr/share/common-licenses/Apache-2.0"));
}

// lintian, Debian's package checker, finds no error and no warning. What it may still say are
// informational notes (I:), which a package Debian takes may carry; they are printed here.
void lintianFindsNoErrorOrWarning(const Package& p) {
  ToolRun lintian =
      runSystem({"lintian", "--display-info", "--fail-on", "error,warning", p.deb}, p.tmp);
  ASSERT_TRUE(lintian.exitCode.has_value()) << "lintian did not end";
  ASSERT_NE(*lintian.exitCode, 127) << "lintian comes with the Debian package lintian, which "
                                       "./build.sh installs";
  EXPECT_EQ(*lintian.exitCode, 0) << lintian.out << lintian.err;
  std::istringstream lines(lintian.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
    if (line.starts_with("I: ")) std::cout << "lintian: " << line << "\n";
  }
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
  {
    SCOPED_TRACE("changelog and maintainer");
    changelogAndCopyrightNameTheVersionAndTheMaintainer(p);
  }
  {
    SCOPED_TRACE("copyright");
    copyrightNamesTheLicenceAndTheLibraries(p);
  }
  {
    SCOPED_TRACE("lintian");
    lintianFindsNoErrorOrWarning(p);
  }
}

}  // namespace
}  // namespace kt7::test
