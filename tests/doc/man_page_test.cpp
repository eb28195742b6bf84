// The manual pages format cleanly, and the operator's documents name what the help names.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/launch_options.h"

namespace kt7 {
namespace {

struct Command {
  int status = -1;
  std::string output;  // standard output and standard error together
};

Command runCommand(const std::string& line) {
  Command result;
  FILE* pipe = popen((line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.output.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string readSourceFile(const std::string& name) {
  std::ifstream in(std::string(KT7_SOURCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const kPages[] = {"doc/kt7.1", "doc/kt7-sim.1"};

// groff with every warning on: a broken macro or a misspelt font change shows only as a
// warning, and the page then reads wrong in `man`.
TEST(ManPage, FormatsWithoutWarnings) {
  for (const char* page : kPages) {
    SCOPED_TRACE(page);
    Command groff =
        runCommand("groff -man -Tutf8 -ww -z " + std::string(KT7_SOURCE_DIR) + "/" + page);
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.output, "");
  }
}

// Every environment variable that --help names is in the manual page and the README too, so
// that a variable added to one is not missing from the others.
TEST(ManPage, NamesEveryVariableOfTheHelp) {
  std::string help = usageText();
  std::size_t start = help.find("\nEnvironment:");
  ASSERT_NE(start, std::string::npos);
  std::size_t end = help.find("\n\n", start + 1);
  std::string section = help.substr(start, end - start);
  std::set<std::string> names;
  std::regex name(R"(\b(KT7_[A-Z0-9]+|TMP)\b)");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), name);
       it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  EXPECT_GE(names.size(), 6u);  // the four ports are named by their first and last
  const std::string page = readSourceFile("doc/kt7.1");
  const std::string readme = readSourceFile("README.md");
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    EXPECT_NE(page.find(n), std::string::npos);
    EXPECT_NE(readme.find(n), std::string::npos);
  }
}

// Every option that --help names is in the manual page and the README.
TEST(ManPage, NamesEveryOptionOfTheHelp) {
  const std::string help = usageText();
  std::set<std::string> names;
  std::regex option(R"((--[a-z0-9][a-z0-9-]*))");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  EXPECT_GE(names.size(), 15u);
  const std::string page = readSourceFile("doc/kt7.1");
  const std::string readme = readSourceFile("README.md");
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    // The page escapes its dashes.
    std::string escaped;
    for (char c : n) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(escaped), std::string::npos);
    EXPECT_NE(readme.find("`" + n), std::string::npos);
  }
}

}  // namespace
}  // namespace kt7
