// The test doubles live in a library of their own (testing/), which the tests, the fuzz targets
// and the benchmarks link and the program does not: the built kt7 and kt7-sim define none of its
// symbols, as nm lists them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kt7 {
namespace {

struct Symbol {
  char type;         // nm's letter: T a function, W a weak (inline) one, D data ...
  std::string name;  // demangled
};

// The symbols `file` defines, as `nm -C --defined-only` lists them.
std::vector<Symbol> definedSymbols(const std::string& file) {
  std::vector<Symbol> symbols;
  const std::string command = "nm -C --defined-only '" + file + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return symbols;
  std::string text;
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe.get())) text.append(chunk, n);
  std::istringstream lines(text);
  std::string line;
  // "0000000000001234 T kt7::platform::ScriptedInput::key(unsigned short)"; an archive's member
  // headers ("scripted_input.cpp.o:") and blank lines have no type letter.
  while (std::getline(lines, line)) {
    std::size_t space = line.find(' ');
    if (space == std::string::npos || space + 3 > line.size() || line[space + 2] != ' ') continue;
    symbols.push_back({line[space + 1], line.substr(space + 3)});
  }
  return symbols;
}

bool isStrong(char type) {
  return type == 'T' || type == 'D' || type == 'B' || type == 'R';
}

// The doubles by name: the header-only ones define only weak symbols where they are used.
const char* const kDoubles[] = {"ScriptedInput", "RecordingSpeaker", "forgetTerminationForTests"};

TEST(TestDoubles, TheProgramsDefineNoneOfThem) {
  // What the support library defines itself (its inline parts aside, which it shares with
  // whatever includes the same headers).
  std::set<std::string> doubles;
  for (const Symbol& s : definedSymbols(KT7_TESTING_LIBRARY))
    if (isStrong(s.type) && s.name.starts_with("kt7::")) doubles.insert(s.name);
  // The reading must have found the library's doubles, or an empty result would prove nothing.
  EXPECT_TRUE(doubles.contains("kt7::platform::ScriptedInput::key(unsigned short)"));
  EXPECT_TRUE(doubles.contains("kt7::platform::forgetTerminationForTests()"));

  for (const char* program : {KT7_BINARY, KT7_SIM_BINARY}) {
    SCOPED_TRACE(program);
    const std::vector<Symbol> symbols = definedSymbols(program);
    EXPECT_GT(symbols.size(), 200u);  // the reading worked
    std::string found;
    for (const Symbol& s : symbols) {
      bool named = false;
      for (const char* d : kDoubles) named = named || s.name.find(d) != std::string::npos;
      if (named || doubles.contains(s.name)) found += s.name + "\n";
    }
    EXPECT_EQ(found, "");
  }
}

}  // namespace
}  // namespace kt7
