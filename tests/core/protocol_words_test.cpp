// The words of the line: the lines built from parameters are the programmer's own, and no file of
// the program or the simulator spells a command or a reply letter of its own.
#include "core/protocol_words.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace kt7 {
namespace {

namespace fs = std::filesystem;

TEST(ProtocolWords, BuiltLinesAreTheProgrammersOwn) {
  struct Case {
    const char* name;
    protocol::CommandText built;
    const char* line;
  };
  const Case kCases[] = {
      {"38,400 at start-up", protocol::speedCommand(protocol::kSpeedCode38400, 'f'), "X07f"},
      {"9,600 at shutdown", protocol::speedCommand(protocol::kSpeedCode9600, 'f'), "X1Ff"},
      {"a test at 115,200",
       protocol::speedCommand(protocol::kSpeedCode115200, protocol::kSpeedTest), "X02t"},
      {"a test at 57,600", protocol::speedCommand(protocol::kSpeedCode57600, protocol::kSpeedTest),
       "X05t"},
      {"a switch to 19,200",
       protocol::speedCommand(protocol::kSpeedCode19200, protocol::kSpeedSwitch), "X0Ff"},
      {"block mode of firmware 20", protocol::blockModeCommand(20, 0xFF), "@b"},
      {"block mode of 64-byte blocks", protocol::blockModeCommand(40, 0x3F), "@b?"},
      {"block mode at start-up", protocol::blockModeCommand(30, 0xFF), "@b\xFF"},
      {"the page-write image", protocol::uploadHeader(767, 0x04), "$02FF0404"},
      {"the wide-address image", protocol::uploadHeader(1569, 0x1F), "$06211F1F"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.built.text, c.line);
  }
  EXPECT_STREQ(protocol::kGreeting, "\x05");
  EXPECT_STREQ(protocol::kAskVersion, "@v");
  EXPECT_STREQ(protocol::kBlockModeOff, "@n");
}

// Where a word of the line would be written out instead of named: a literal handed to the
// functions that send, a range command's literal letter, a setting or speed line in quotes, a
// case or comparison on a literal letter (in the link and the engines, where every such letter
// is the programmer's).
struct LiteralForm {
  const char* what;
  std::regex pattern;
  std::vector<std::string> folders;
};

const std::vector<std::string> kProgramAndSim = {"platform",  "core",       "screen", "link",
                                                 "catalogue", "buffer",     "files",  "editor",
                                                 "ops",       "production", "app",    "sim"};

std::vector<LiteralForm> literalForms() {
  return {
      {"a literal sent", std::regex(R"(send(Line|Command|Char|CharRaw)\(\s*\w+,\s*["'])"),
       kProgramAndSim},
      {"a literal range letter", std::regex(R"(rangeCommand\(\s*')"), kProgramAndSim},
      {"a setting or speed line",
       std::regex(R"re((^|[^\\])"(@[a-z]["\\]|X[0-9A-F]{2}[ft]"|X%02X))re"), kProgramAndSim},
      {"a literal letter compared", std::regex(R"([=!]=\s*'[A-Za-z?%&$]')"), {"link", "ops"}},
      {"a literal letter as a case",
       std::regex(R"(case\s+'[A-Za-z?%&$@]'\s*:)"),
       {"link", "ops", "sim"}},
  };
}

// `line` without its comment: from the first "//" outside a string or character literal.
std::string codeOf(const std::string& line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      return line.substr(0, i);
    }
  }
  return line;
}

// The places of `form` under `root`, as "path:line: text"; comments are left out.
std::vector<std::string> literalsUnder(const fs::path& root, const LiteralForm& form, int& files) {
  std::vector<std::string> found;
  for (const std::string& folder : form.folders) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      if (fs::relative(entry.path(), root) == "core/protocol_words.h") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number)
        if (std::regex_search(codeOf(line), form.pattern))
          found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number) +
                          ": " + line);
    }
  }
  return found;
}

// A small tree with each form once, a named word and a comment that are fine.
TEST(ProtocolWords, TheScanFindsEachFormOfALiteral) {
  std::string pattern = (fs::temp_directory_path() / "kt7-words-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "ops");
  fs::create_directories(root / "sim");
  std::ofstream(root / "ops" / "engine.cpp") << "  sendCommand(kt, \"Y\");\n"
                                                "  sendChar(kt_, 'g');\n"
                                                "  rangeCommand('R', start, end);\n"
                                                "  sendLine(kt, \"X1Ff\");\n"
                                                "  if (c == 'T') return 0;\n"
                                                "  sendCommand(kt, protocol::kGoAhead);\n"
                                                "  // sendCommand(kt, \"Y\") in a comment\n"
                                                "  x = 1;  // sendChar(kt, 'g') after code\n"
                                                "  note(\"an \\\"@v\\\" in a message\");\n";
  std::ofstream(root / "sim" / "firmware.cpp") << "  if (line == \"@v\") {\n"
                                                  "    case 'e':\n"
                                                  "  return code[13] == 'w';\n";
  std::vector<std::string> found;
  int files = 0;
  for (const LiteralForm& form : literalForms())
    for (const std::string& f : literalsUnder(root, form, files)) found.push_back(f);
  fs::remove_all(root);
  std::sort(found.begin(), found.end());
  const std::vector<std::string> expected = {
      "ops/engine.cpp:1:   sendCommand(kt, \"Y\");",
      "ops/engine.cpp:2:   sendChar(kt_, 'g');",
      "ops/engine.cpp:3:   rangeCommand('R', start, end);",
      "ops/engine.cpp:4:   sendLine(kt, \"X1Ff\");",
      "ops/engine.cpp:4:   sendLine(kt, \"X1Ff\");",
      "ops/engine.cpp:5:   if (c == 'T') return 0;",
      "sim/firmware.cpp:1:   if (line == \"@v\") {",
      "sim/firmware.cpp:2:     case 'e':",
  };
  EXPECT_EQ(found, expected);
}

TEST(ProtocolWords, NoFileOfTheProgramOrTheSimulatorSpellsOne) {
  std::string report;
  int files = 0;
  for (const LiteralForm& form : literalForms())
    for (const std::string& f : literalsUnder(KT7_SOURCE_DIR, form, files))
      report += std::string(form.what) + ": " + f + "\n";
  // The scan must have read the program, or an empty report would prove nothing.
  EXPECT_GT(files, 300);
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace kt7
