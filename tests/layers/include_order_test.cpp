// The program's folders form layers that depend only downward; every `#include "..."` of their
// files is checked against that order, so that an include going up fails here with its file and
// line instead of growing into a cycle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kt7 {
namespace {

namespace fs = std::filesystem;

// From the bottom up: a folder may include its own files and those of the folders before it.
const char* const kLayers[] = {"platform", "core",   "screen", "link",       "catalogue", "buffer",
                               "files",    "editor", "ops",    "production", "app"};
// Beside the layers: the simulated programmer, the test doubles of platform/ (which no program
// links), and the programs and benchmarks on top.
const char* const kSim = "sim";
// The one file of the layers that the simulator shares: the words spoken on the line. It holds
// data only and includes nothing of the program.
const char* const kProtocolWords = "core/protocol_words.h";
const char* const kTesting = "testing";
const char* const kTopFolders[] = {"tools", "bench"};

int layerOf(const std::string& folder) {
  for (int i = 0; i < static_cast<int>(std::size(kLayers)); ++i)
    if (folder == kLayers[i]) return i;
  return -1;
}

bool isTop(const std::string& folder) {
  for (const char* top : kTopFolders)
    if (folder == top) return true;
  return false;
}

// Why a file of `from` may not include a file of `to`, or "" when it may.
std::string refusal(const std::string& from, const std::string& to) {
  if (from == to) return "";
  if (from == kSim) return to == "platform" ? "" : "sim/ includes only platform/";
  if (from == kTesting) return to == "platform" ? "" : "testing/ includes only platform/";
  if (to == kTesting)
    return from == "bench" ? "" : "only tests/, fuzz/ and bench/ include testing/";
  if (to == kSim)
    return from == "app" || isTop(from) ? "" : "only app/, tools/, bench/ and tests/ include sim/";
  if (isTop(from)) return layerOf(to) >= 0 ? "" : "not a folder of the program";
  int upper = layerOf(from);
  int lower = layerOf(to);
  if (lower < 0) return "not a folder of the program";
  if (lower > upper) return from + "/ is below " + to + "/";
  return "";
}

// The layers at the bottom are handed contexts of their own (core/screen_context.h ...), never
// the whole program instance.
const char* const kProgramInstance = "core/kt7.h";
const char* const kOwnContexts[] = {"screen", "link", "buffer"};

// Why a file of `from` may not include `target` as a file, beside the order of the folders.
std::string fileRefusal(const std::string& from, const std::string& target) {
  if (target != kProgramInstance) return "";
  for (const char* folder : kOwnContexts)
    if (from == folder) return from + "/ takes its own context, not the program instance";
  return "";
}

// Why a file of `from` may not include `target`, or "" when it may: the order of the folders, with
// the simulator's one file of core/ allowed, and the contexts of the low layers.
std::string includeRefusal(const std::string& from, const std::string& target) {
  if (from == kSim && target == kProtocolWords) return "";
  const std::size_t slash = target.find('/');
  std::string reason = refusal(from, slash == std::string::npos ? "" : target.substr(0, slash));
  return reason.empty() ? fileRefusal(from, target) : reason;
}

// Every include against the order under `root`, as "path:line: text (reason)".
std::vector<std::string> violations(const fs::path& root, int& includesSeen) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> found;
  includesSeen = 0;
  std::vector<std::string> folders(std::begin(kLayers), std::end(kLayers));
  folders.push_back(kSim);
  folders.push_back(kTesting);
  folders.insert(folders.end(), std::begin(kTopFolders), std::end(kTopFolders));
  for (const std::string& folder : folders) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (!std::regex_search(line, m, kInclude)) continue;
        ++includesSeen;
        std::string target = m[1].str();
        std::string reason = includeRefusal(folder, target);
        if (!reason.empty())
          found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number) +
                          ": " + line + " (" + reason + ")");
      }
    }
  }
  return found;
}

struct Rule {
  const char* from;
  const char* to;
  bool allowed;
};

const Rule kRules[] = {
    {"screen", "screen", true},   {"core", "platform", true},    {"screen", "core", true},
    {"link", "screen", true},     {"catalogue", "link", true},   {"files", "buffer", true},
    {"ops", "editor", true},      {"app", "ops", true},          {"app", "sim", true},
    {"tools", "sim", true},       {"bench", "app", true},        {"sim", "platform", true},
    {"production", "ops", true},  {"app", "production", true},   {"production", "app", false},
    {"ops", "production", false}, {"production", "sim", false},  {"platform", "core", false},
    {"core", "screen", false},    {"screen", "link", false},     {"link", "catalogue", false},
    {"buffer", "app", false},     {"buffer", "files", false},    {"editor", "ops", false},
    {"catalogue", "sim", false},  {"ops", "sim", false},         {"sim", "core", false},
    {"sim", "app", false},        {"app", "harness", false},     {"screen", "", false},
    {"tools", "tests", false},    {"testing", "platform", true}, {"bench", "testing", true},
    {"tools", "testing", false},  {"app", "testing", false},     {"platform", "testing", false},
    {"testing", "core", false},   {"testing", "sim", false},
};

TEST(IncludeOrder, RuleOfEachPairOfFolders) {
  for (const Rule& r : kRules) {
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
    EXPECT_EQ(refusal(r.from, r.to).empty(), r.allowed) << refusal(r.from, r.to);
  }
}

// A small tree with one include up, one into the simulator and two that are fine.
TEST(IncludeOrder, NamesFileAndLineOfAnIncludeAgainstTheOrder) {
  fs::path root = fs::temp_directory_path() / ("kt7-layers-" + std::to_string(::getpid()));
  fs::create_directories(root / "screen");
  fs::create_directories(root / "catalogue");
  std::ofstream(root / "screen" / "box.cpp") << "#include \"screen/box.h\"\n\n"
                                                "#include \"core/screen_context.h\"\n"
                                                "  #  include \"link/speed.h\"\n";
  std::ofstream(root / "catalogue" / "menu.h") << "#pragma once\n#include \"sim/chip.h\"\n";
  int seen = 0;
  std::vector<std::string> found = violations(root, seen);
  fs::remove_all(root);
  EXPECT_EQ(seen, 4);
  ASSERT_EQ(found.size(), 2u);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found[0],
            "catalogue/menu.h:2: #include \"sim/chip.h\" (only app/, tools/, bench/ and tests/ "
            "include sim/)");
  EXPECT_EQ(found[1], "screen/box.cpp:4:   #  include \"link/speed.h\" (screen/ is below link/)");
}

// The program instance is refused to the layers that take their own contexts, and only to them.
TEST(IncludeOrder, TheLowLayersIncludeNotTheProgramInstance) {
  struct Case {
    const char* from;
    const char* target;
    bool allowed;
  };
  const Case kCases[] = {
      {"screen", "core/kt7.h", false},
      {"screen", "core/screen_context.h", true},
      {"catalogue", "core/kt7.h", true},
      {"app", "core/kt7.h", true},
      {"screen", "core/kt7_extra.h", true},
      {"buffer", "core/kt7.h", false},
      {"buffer", "core/buffer_context.h", true},
      {"files", "core/kt7.h", true},
      {"link", "core/kt7.h", false},
      {"link", "core/link_context.h", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.target);
    EXPECT_EQ(fileRefusal(c.from, c.target).empty(), c.allowed) << fileRefusal(c.from, c.target);
  }
  fs::path root = fs::temp_directory_path() / ("kt7-contexts-" + std::to_string(::getpid()));
  fs::create_directories(root / "screen");
  fs::create_directories(root / "catalogue");
  std::ofstream(root / "screen" / "box.cpp") << "#include \"core/screen_context.h\"\n"
                                                "#include \"core/kt7.h\"\n";
  std::ofstream(root / "catalogue" / "menu.cpp") << "#include \"core/kt7.h\"\n";
  int seen = 0;
  std::vector<std::string> found = violations(root, seen);
  fs::remove_all(root);
  EXPECT_EQ(seen, 3);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0],
            "screen/box.cpp:2: #include \"core/kt7.h\" (screen/ takes its own context, not the "
            "program instance)");
}

// The simulator shares the words of the line with the program, and nothing else of core/.
TEST(IncludeOrder, TheSimulatorIncludesOnlyTheProtocolWordsOfTheProgram) {
  struct Case {
    const char* from;
    const char* target;
    bool allowed;
  };
  const Case kCases[] = {
      {"sim", "core/protocol_words.h", true},
      {"sim", "core/app_state.h", false},
      {"sim", "core/kt7.h", false},
      {"sim", "link/command_link.h", false},
      {"sim", "platform/serial/serial_line.h", true},
      {"testing", "core/protocol_words.h", false},
      {"link", "core/protocol_words.h", true},
      {"ops", "core/protocol_words.h", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.target);
    EXPECT_EQ(includeRefusal(c.from, c.target).empty(), c.allowed)
        << includeRefusal(c.from, c.target);
  }
}

// What the simulator may include must not bring the rest of the program with it.
TEST(IncludeOrder, TheProtocolWordsIncludeNothingOfTheProgram) {
  std::ifstream in(std::string(KT7_SOURCE_DIR) + "/" + kProtocolWords);
  ASSERT_TRUE(in) << kProtocolWords;
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    std::smatch m;
    EXPECT_FALSE(std::regex_search(line, m, kInclude)) << line;
  }
  EXPECT_GT(lines, 20);
}

// The build makes one library per layer, each linked to the layers before it in its list; that
// list must be this order, or the linker would allow what the includes refuse (or the reverse).
TEST(IncludeOrder, TheBuildsLayersAreInTheSameOrder) {
  std::ifstream in(std::string(KT7_SOURCE_DIR) + "/CMakeLists.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(set\(KT7_LAYERS ([a-z ]+)\))")));
  std::vector<std::string> built;
  std::istringstream words(m[1].str());
  for (std::string word; words >> word;) built.push_back(word);
  EXPECT_EQ(built, std::vector<std::string>(std::begin(kLayers), std::end(kLayers)));
}

TEST(IncludeOrder, EveryIncludeOfTheProgramPointsDown) {
  int seen = 0;
  std::vector<std::string> found = violations(KT7_SOURCE_DIR, seen);
  // The walk must have read the program, or an empty result would prove nothing.
  EXPECT_GT(seen, 200);
  std::string report;
  for (const std::string& v : found) report += v + "\n";
  EXPECT_TRUE(found.empty()) << report;
}

}  // namespace
}  // namespace kt7
