#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

namespace kt7 {
namespace {

LaunchOptions parse(std::vector<std::string> words) {
  std::vector<const char*> argv = {"kt7"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return parseLaunchOptions(static_cast<int>(argv.size()), argv.data());
}

// Every word that begins with "-" is an option: known ones are taken, others refused, and one
// after the port argument or a batch word is refused too instead of being passed on.
TEST(LaunchOptions, AWordBeginningWithADashIsAnOption) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    bool help, version;
    std::vector<std::string> args;
    const char* error;  // a part of the message; "" when there is none
  };
  const Case cases[] = {
      {"-h is --help", {"-h"}, true, false, {}, ""},
      {"-V is --version", {"-V"}, false, true, {}, ""},
      {"long forms", {"--help"}, true, false, {}, ""},
      {"--version with a batch word",
       {"--version", "T=D27C256"},
       false,
       true,
       {},
       "no other words"},
      {"--help after an option", {"--sim", "--help"}, true, false, {}, "no other words"},
      {"--help and --version", {"--help", "--version"}, true, true, {}, "no other words"},
      {"-x is no option", {"-x"}, false, false, {}, "unknown option -x"},
      {"a lone dash", {"-"}, false, false, {}, "unknown option -"},
      {"an unknown long option", {"--bogus"}, false, false, {}, "unknown option --bogus"},
      {"options before the port",
       {"--sim", "COM=2", "T", "D27C256"},
       false,
       false,
       {"COM=2", "T", "D27C256"},
       ""},
      {"an option after the port", {"COM=1", "--sim"}, false, false, {}, "options come first"},
      {"an option after a batch word", {"T", "-h"}, false, false, {}, "options come first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchOptions o = parse(c.words);
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.version, c.version);
    if (*c.error) {
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
      EXPECT_NE(o.error.find(c.words.back()), std::string::npos) << o.error;
    } else {
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.args, c.args);
    }
  }
}

// Reads are checked against the programmer's block sums unless --no-read-check says otherwise.
TEST(LaunchOptions, NoReadCheckLeavesTheCheckOut) {
  EXPECT_TRUE(parse({"T=D27C256", "R", "Q"}).readCheck);
  LaunchOptions o = parse({"--no-read-check", "T=D27C256", "R", "Q"});
  EXPECT_EQ(o.error, "");
  EXPECT_FALSE(o.readCheck);
  EXPECT_EQ(o.args, (std::vector<std::string>{"T=D27C256", "R", "Q"}));
  EXPECT_NE(usageText().find("--no-read-check"), std::string::npos);
}

// --read-repeat=N takes an odd count from 3 to 31, and never beside --no-read-check, whose sums
// it is built on.
TEST(LaunchOptions, ReadRepeatTakesAnOddCount) {
  EXPECT_EQ(parse({"T=D27C256", "R", "Q"}).readRepeat, 0);
  struct Case {
    std::vector<std::string> words;
    int repeat;         // when taken
    const char* error;  // a part of the message; "" when there is none
  };
  const Case cases[] = {
      {{"--read-repeat=7"}, 7, ""},
      {{"--read-repeat=3"}, 3, ""},
      {{"--read-repeat=31"}, 31, ""},
      {{"--read-repeat=1"}, 0, "odd number from 3 to 31"},
      {{"--read-repeat=33"}, 0, "odd number from 3 to 31"},
      {{"--read-repeat=8"}, 0, "odd number from 3 to 31"},
      {{"--read-repeat=-7"}, 0, "odd number from 3 to 31"},
      {{"--read-repeat=7x"}, 0, "odd number from 3 to 31"},
      {{"--read-repeat="}, 0, "odd number from 3 to 31"},
      {{"--read-repeat"}, 0, "unknown option --read-repeat"},
      {{"--read-repeat=5", "--no-read-check"}, 0, "--no-read-check"},
      {{"--no-read-check", "--read-repeat=5"}, 0, "--no-read-check"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    SCOPED_TRACE(words.front());
    words.insert(words.end(), {"T=D27C256", "R", "Q"});
    const LaunchOptions o = parse(words);
    if (*c.error) {
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
    } else {
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.readRepeat, c.repeat);
    }
  }
  EXPECT_NE(usageText().find("--read-repeat=N"), std::string::npos);
}

// --lenient-records is taken before the port and the batch words, and only there.
TEST(LaunchOptions, LenientRecords) {
  EXPECT_FALSE(parse({"T=D27C256"}).lenientRecords);
  LaunchOptions before = parse({"--lenient-records", "--sim", "T=D27C256", "L=fw.hex"});
  EXPECT_TRUE(before.lenientRecords);
  EXPECT_EQ(before.error, "");
  EXPECT_EQ(before.args, (std::vector<std::string>{"T=D27C256", "L=fw.hex"}));
  EXPECT_NE(parse({"T=D27C256", "--lenient-records"}).error.find("options come first"),
            std::string::npos);
  EXPECT_NE(usageText().find("--lenient-records"), std::string::npos);
}

// The options for scripts: the progress as JSON Lines (on standard error or into a file), the
// levels of standard error, the trace of the line and the catalogue as JSON.
TEST(LaunchOptions, ForScriptsAndBugReports) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::optional<std::string> progressJson;
    int verbosity;
    std::optional<std::string> trace;
    bool json;
    const char* error;  // a part of the message; "" when there is none
  };
  const Case cases[] = {
      {"none of them", {"T=D27C256"}, {}, 0, {}, false, ""},
      {"progress on standard error", {"--progress=json"}, "", 0, {}, false, ""},
      {"progress into a file", {"--progress=json:p.jsonl"}, "p.jsonl", 0, {}, false, ""},
      {"progress in another form", {"--progress=text"}, {}, 0, {}, false, "json or json:FILE"},
      {"progress into no file", {"--progress=json:"}, {}, 0, {}, false, "json or json:FILE"},
      {"quiet", {"-q"}, {}, -1, {}, false, ""},
      {"quiet, long", {"--quiet"}, {}, -1, {}, false, ""},
      {"verbose", {"-v"}, {}, 1, {}, false, ""},
      {"verbose, long", {"--verbose"}, {}, 1, {}, false, ""},
      {"quiet and verbose", {"-q", "-v"}, {}, 0, {}, false, "exclude each other"},
      {"verbose and quiet", {"--verbose", "--quiet"}, {}, 0, {}, false, "exclude each other"},
      {"a trace", {"--trace=t.txt"}, {}, 0, "t.txt", false, ""},
      {"a trace into no file", {"--trace="}, {}, 0, {}, false, "--trace needs a value"},
      {"the catalogue as JSON", {"--list-devices", "--json"}, {}, 0, {}, true, ""},
      {"a search as JSON", {"--json", "--list-devices=AM29*"}, {}, 0, {}, true, ""},
      {"an ID as JSON", {"--find-id=0100B0", "--json"}, {}, 0, {}, true, ""},
      {"JSON of nothing", {"--json", "T=D27C256"}, {}, 0, {}, true, "--json is the form of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchOptions o = parse(c.words);
    if (*c.error) {
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
      continue;
    }
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.progressJson, c.progressJson);
    EXPECT_EQ(o.verbosity, c.verbosity);
    EXPECT_EQ(o.traceFile, c.trace);
    EXPECT_EQ(o.json, c.json);
  }
  for (const char* option : {"--progress=json", "--quiet", "--verbose", "--trace=FILE", "--json"})
    EXPECT_NE(usageText().find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace kt7
