// The making of the package's changelog from CHANGELOG.md (packaging/debian_changelog.cmake):
// what Debian's own parser reads from it, the weekdays of its dates against date(1)'s, and the
// malformed entries that stop the configuration, naming their line.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "harness/tool_run.h"

namespace kt7::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// MARKDOWN through the changelog's maker, as the configuration runs it; the run and the
// Debian changelog it wrote into DIR/changelog.
ToolRun makeChangelog(const TempDir& dir, const std::string& markdown) {
  std::ofstream(dir.path + "/CHANGELOG.md", std::ios::binary) << markdown;
  std::ofstream(dir.path + "/make.cmake", std::ios::binary)
      << "include(" KT7_SOURCE_DIR "/packaging/debian_changelog.cmake)\n"
      << "kt7_debian_changelog(" << dir.path << "/CHANGELOG.md kt7 \"Team <team@example.org>\""
      << " text version date)\n"
      << "file(WRITE " << dir.path << "/changelog \"${text}\")\n"
      << "message(\"${version} ${date}\")\n";
  return runTool({KT7_CMAKE, "-P", dir.path + "/make.cmake"}, kPatience);
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Entries on dates that test the weekday's sum: a leap day, the months before March (counted
// in the year before), the months written 08 and 09, a century that is no leap year and one
// that is. Each weekday and date as date(1) writes them, and Debian's parser reads them all.
TEST(DebianChangelog, IsReadByDebiansParserWithTheRightWeekdays) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"5.0", "2100-03-01"},  {"4.30", "2028-02-29"}, {"4.29", "2027-12-31"},
      {"4.28", "2027-09-09"}, {"4.27", "2027-08-08"}, {"4.26", "2027-01-01"},
      {"4.25", "2000-02-29"}, {"4.24", "1900-03-01"}};
  std::string markdown = "# Changelog\n\nA preface, with - and ## inside a line.\n";
  for (const auto& [version, date] : entries)
    markdown += "\n## " + version + " - " + date +
                "\n\n- A change; with [brackets and a semicolon.\n  Continued here.\n- Another.\n";
  ToolRun made = makeChangelog(dir, markdown);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.err, "5.0 2100-03-01\n");

  ToolRun parsed = runTool({"/usr/bin/dpkg-parsechangelog", "-l", dir.path + "/changelog",
                            "--format", "rfc822", "--all"},
                           kPatience);
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
  EXPECT_EQ(parsed.err, "") << slurp(dir.path + "/changelog");
  std::string expected;
  for (const auto& [version, date] : entries) {
    ToolRun rfc = runTool({"/usr/bin/date", "-u", "-R", "-d", date}, kPatience);
    ASSERT_EQ(rfc.exitCode, 0) << rfc.err;
    expected += "Version: " + version + "\nDate: " + firstLine(rfc.out) + "\n";
  }
  std::string got;
  std::istringstream lines(parsed.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Version: ") || line.starts_with("Date: ")) got += line + "\n";
  EXPECT_EQ(got, expected);
  const std::string text = slurp(dir.path + "/changelog");
  EXPECT_TRUE(
      text.starts_with("kt7 (5.0) unstable; urgency=medium\n\n"
                       "  * A change; with [brackets and a semicolon.\n"
                       "    Continued here.\n"
                       "  * Another.\n\n"
                       " -- Team <team@example.org>  Mon, 01 Mar 2100 00:00:00 +0000\n\n"
                       "kt7 (4.30) unstable; urgency=medium\n"))
      << text;
  EXPECT_TRUE(text.ends_with("+0000\n")) << text;
}

// A hand-kept file goes wrong in these ways; each stops the configuration with the file's
// line and what is wrong with it.
TEST(DebianChangelog, RefusesWhatDebiansParserWouldMisread) {
  const std::string good = "\n## 4.22 - 2027-01-04\n\n- A change.\n";
  const std::string wide(75, 'x');
  struct Case {
    const char* what;
    std::string markdown, message;
  } cases[] = {
      {"a heading without its date", "## 4.23\n\n- A change.\n" + good,
       "CHANGELOG.md:1: a version's heading is"},
      {"a date in another form", "## 4.23 - 4 January 2027\n\n- A change.\n",
       "CHANGELOG.md:1: a version's heading is"},
      {"no such month", "## 4.23 - 2027-13-04\n\n- A change.\n", "CHANGELOG.md:1: no such date"},
      {"no such day", "## 4.23 - 2027-01-32\n\n- A change.\n", "CHANGELOG.md:1: no such date"},
      {"an item of another mark", "## 4.23 - 2027-01-05\n\n* A change.\n" + good,
       "CHANGELOG.md:3: an entry holds items"},
      {"a continuation before any item", "## 4.23 - 2027-01-05\n\n  A change.\n" + good,
       "CHANGELOG.md:3: an entry holds items"},
      {"a line too long", "## 4.23 - 2027-01-05\n\n- " + wide + "\n" + good,
       "CHANGELOG.md:3: 77 columns, more than 76"},
      {"an entry without items", "## 4.23 - 2027-01-05\n" + good,
       "CHANGELOG.md:1: version 4.23 has no items"},
      {"a last entry without items", good + "\n## 4.21 - 2027-01-03\n",
       "CHANGELOG.md:6: version 4.21 has no items"},
      {"no entry at all", "# Changelog\n\n- A change.\n", "no version's heading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ToolRun made = makeChangelog(dir, c.markdown);
    EXPECT_NE(made.exitCode, 0);
    // CMake folds its messages' lines: the words are compared with the spaces evened out.
    std::string words;
    for (char ch : made.err)
      if (!std::isspace(static_cast<unsigned char>(ch)) || (!words.empty() && words.back() != ' '))
        words += std::isspace(static_cast<unsigned char>(ch)) ? ' ' : ch;
    EXPECT_NE(words.find(c.message), std::string::npos) << made.err;
  }
  TempDir dir;
  ToolRun fits = makeChangelog(dir, "## 4.23 - 2027-01-05\n\n- " + wide.substr(1) + "\n");
  EXPECT_EQ(fits.exitCode, 0) << fits.err;  // 76 columns are allowed
}

}  // namespace
}  // namespace kt7::test
