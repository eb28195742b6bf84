// The bash completion of kt7 and kt7-sim (completion/kt7.bash), driven in bash as bash drives
// it, against the built programs; and once through bash's own line editor on a terminal.
#include "packaging/bash_completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/launch_options.h"
#include "catalogue/device_catalogue.h"
#include "e2e/kt7_on_terminal.h"
#include "e2e/pty_screen.h"

namespace kt7::test {
namespace {

using e2e::TempDir;

const std::string kScript = std::string(KT7_SOURCE_DIR) + "/completion/kt7.bash";

// The folder of the built programs first, so that "kt7" and "kt7-sim" are these.
std::string buildPath() {
  return std::filesystem::path(KT7_BINARY).parent_path().string() + ":/usr/bin:/bin";
}

std::vector<std::string> complete(const std::string& line, const std::string& cwd = "/",
                                  const char* wordBreaks = nullptr) {
  Completion c = completeInBash(kScript, line, buildPath(), cwd, wordBreaks);
  EXPECT_EQ(c.exitCode, 0) << line << "\n" << c.err;
  EXPECT_EQ(c.err, "") << line;
  return c.answers;
}

std::vector<std::string> sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

// The catalogue's part names that begin with `prefix`, once each.
std::vector<std::string> partsBeginningWith(const std::string& prefix) {
  std::set<std::string> names;
  for (int i = 0; i < kEndRecord; ++i) {
    std::string name = catalogueRecord(i).partName;
    if (name.starts_with(prefix)) names.insert(name);
  }
  return {names.begin(), names.end()};
}

// What bash replaces is the piece after the last "=", so the answers are that piece: the part
// names for T=D27 and for --sim=chip=AM29 alike, whatever came before in the list.
TEST(BashCompletion, PartNamesAfterTheWordBreaks) {
  struct Case {
    const char* line;
    const char* prefix;  // of the part names expected
  };
  const Case cases[] = {
      {"kt7 T=D27", "D27"},
      {"kt7 t=d27c2", "D27C2"},  // keywords and part names in either case
      {"kt7 TYPE=AM29F0", "AM29F0"},
      {"kt7 COM=2 T=MBM27C", "MBM27C"},
      {"kt7 --sim=chip=AM29", "AM29"},
      {"kt7 --sim=clock=virtual,fw=40,chip=AM29F0", "AM29F0"},
      {"kt7-sim chip=D27C", "D27C"},
      {"kt7-sim fw=40,chip=D27C", "D27C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> expected = partsBeginningWith(c.prefix);
    ASSERT_GE(expected.size(), 2u);
    EXPECT_EQ(sorted(complete(c.line)), expected);
  }
  // Nothing after the variant number's comma, nor for a part that does not exist.
  EXPECT_EQ(complete("kt7 T=D27C256,"), std::vector<std::string>{});
  EXPECT_EQ(complete("kt7 T=NOSUCH"), std::vector<std::string>{});
}

// With --devices=FILE on the line the operator's own part names are offered beside the
// built-in ones, by kt7 and by kt7-sim; without it, not.
TEST(BashCompletion, PartNamesOfTheDeviceFile) {
  TempDir tmp;
  const std::string file = tmp.path + "/bench.toml";
  std::ofstream(file) << "[[device]]\nname = \"MBM27C512XY\"\ncopy = \"Am27C512\"\n"
                         "[[device]]\nname = \"QX29\"\ncopy = \"AM29F040\"\n";
  std::vector<std::string> mbm = partsBeginningWith("MBM27C512");
  mbm.push_back("MBM27C512XY");
  EXPECT_EQ(sorted(complete("kt7 --devices=" + file + " T=MBM27C512")), sorted(mbm));
  EXPECT_EQ(complete("kt7 --devices=" + file + " COM=2 T=qx"), std::vector<std::string>{"QX29"});
  EXPECT_EQ(complete("kt7 --devices=" + file + " --sim=chip=QX"), std::vector<std::string>{"QX29"});
  EXPECT_EQ(complete("kt7-sim --devices=" + file + " chip=QX"), std::vector<std::string>{"QX29"});
  EXPECT_EQ(complete("kt7 T=QX"), std::vector<std::string>{});
  EXPECT_EQ(complete("kt7-sim chip=QX"), std::vector<std::string>{});
  // A file that is refused offers no part names at all, as the program would take none.
  EXPECT_EQ(complete("kt7 --devices=" + tmp.path + " T=MBM27C512"), std::vector<std::string>{});
}

// A shell whose COMP_WORDBREAKS has no "=" hands over the whole word, and gets whole words back;
// one with a "," in it, the piece after the last comma.
TEST(BashCompletion, FollowsTheShellsWordBreaks) {
  const char* noEquals = " \t\n\"'><;|&(:";
  EXPECT_EQ(complete("kt7 T=D27C25", "/", noEquals), std::vector<std::string>{"T=D27C256"});
  std::vector<std::string> whole;
  for (const std::string& part : partsBeginningWith("AM29F0"))
    whole.push_back("--sim=clock=virtual,chip=" + part);
  EXPECT_EQ(sorted(complete("kt7 --sim=clock=virtual,chip=AM29F0", "/", noEquals)), whole);
  EXPECT_EQ(complete("kt7 --sim=noerase,fail", "/", " \t\n,"),
            (std::vector<std::string>{"failat=", "failletter="}));
}

// The options are those of kt7 --help, each of them one that the program takes; the
// simulator's with their sets of values.
TEST(BashCompletion, OptionsAndTheirValues) {
  std::vector<std::string> options = complete("kt7 --");
  for (const char* expected :
       {"--sim", "--sim=", "--dump-screen", "--list-devices", "--devices=", "--help", "--version",
        "--quiet", "--verbose", "--trace=", "--json", "--progress="}) {
    EXPECT_NE(std::find(options.begin(), options.end(), expected), options.end()) << expected;
  }
  // Every option offered is taken by the parser (with a value where it asks for one), so the
  // help and the parser cannot drift apart unnoticed.
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    EXPECT_TRUE(option.starts_with("--"));
    std::string word = option.ends_with("=") ? option + "1" : option;
    const char* argv[] = {"kt7", word.c_str()};
    LaunchOptions parsed = parseLaunchOptions(2, argv);
    EXPECT_EQ(parsed.error.find("unknown option"), std::string::npos) << parsed.error;
  }
  EXPECT_EQ(complete("kt7 --si"), (std::vector<std::string>{"--sim", "--sim="}));
  EXPECT_EQ(complete("kt7 --dump"), (std::vector<std::string>{"--dump-screen", "--dump-job"}));
  EXPECT_EQ(complete("kt7 --progress=j"), (std::vector<std::string>{"json", "json:"}));
  EXPECT_EQ(complete("kt7 --trace=/u", "/"), std::vector<std::string>{"/usr"});
  EXPECT_EQ(complete("kt7 --progress=json:/u", "/"), std::vector<std::string>{"/usr"});

  // The answers are what follows the last "=" of the word.
  struct Case {
    const char* line;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"kt7 --sim=clock=", {"virtual", "real"}},
      {"kt7 --sim=fw=40,clock=v", {"virtual"}},
      {"kt7 --sim=goahead=", {"stx", "y", "none", "other"}},
      {"kt7 --sim=protectfail=", {"F", "N"}},
      {"kt7 --sim=cts=", {"low"}},
      {"kt7 --sim=refuse=", {"upload"}},
      {"kt7 --read-repeat=",
       {"3", "5", "7", "9", "11", "13", "15", "17", "19", "21", "23", "25", "27", "29", "31"}},
      {"kt7 --read-repeat=1", {"11", "13", "15", "17", "19"}},
      {"kt7 --sim=fw=", {}},   // a number of the operator's own
      {"kt7 --sim=enq=", {}},  // K:nak|none: the number comes first
      {"kt7 --sim=bogus=", {}},
      {"kt7 --sim=noerase,fail", {"noerase,failat=", "noerase,failletter="}},
      {"kt7-sim fail", {"failat=", "failletter="}},
      {"kt7-sim fw=40,fail", {"40,failat=", "40,failletter="}},
      // kt7-sim offers none of what it refuses on a pseudo-terminal.
      {"kt7-sim noc", {}},
      {"kt7-sim cloc", {}},
      {"kt7-sim -", {"--devices=", "--log", "--version", "--help"}},
      {"kt7-sim --log -", {"--devices=", "--log", "--version", "--help"}},
      {"kt7-sim chip=D27C256 -", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(complete(c.line), c.answers);
  }
  // Every simulator option of the help is offered.
  std::vector<std::string> all = complete("kt7 --sim=");
  EXPECT_GE(all.size(), 40u);
  for (const char* expected : {"clock=", "chip=", "in=", "out=", "nocarrier", "ber="}) {
    EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end()) << expected;
  }
}

// The batch words: the device first (batch mode begins only with a T word), the port only in
// front, and no option after them (the program refuses one there).
TEST(BashCompletion, BatchWordsInTheirPlaces) {
  const std::vector<std::string> operations = {"T=", "T",  "B",    "W",  "V",  "R",    "P", "BWV",
                                               "WV", "RV", "BUS=", "L=", "S=", "SWAP", "Q"};
  struct Case {
    const char* line;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"kt7 ", {"T=", "T", "COM="}},
      {"kt7 --sim ", {"T=", "T", "COM="}},
      {"kt7 COM=", {"1", "2", "3", "4"}},
      {"kt7 COM=2 ", {"T=", "T"}},
      {"kt7 COM=2 T=D27C256 ", operations},
      {"kt7 T ", operations},
      {"kt7 T=D27C256 s", {"S=", "SWAP"}},
      {"kt7 T=D27C256 bus=", {"B", "W", "L"}},
      {"kt7 T=D27C256 BUS=W,", {}},
      {"kt7 T=D27C256 COM=", {}},
      {"kt7 T=D27C256 --", {}},
      {"kt7 COM=1 --s", {}},
      {"kt7 --version ", {}},
      {"kt7 --help --", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(complete(c.line), c.answers);
  }
}

// L= and S= (and the simulator's in= and out=) complete file names, blanks in them included.
TEST(BashCompletion, FileNames) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.path + "/images");
  for (const char* name : {"images/chip one.bin", "images/chip.hex", "images/other.s19"})
    std::ofstream(tmp.path + "/" + name) << "x";
  struct Case {
    const char* line;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"kt7 T=D27C256 L=images/ch", {"images/chip one.bin", "images/chip.hex"}},
      {"kt7 T=D27C256 R S=images/o", {"images/other.s19"}},
      {"kt7 T=D27C256 L=ima", {"images"}},
      {"kt7 T=D27C256 L=images/chip\\ o", {"images/chip one.bin"}},
      {"kt7 T=D27C256 L=\"images/chip o", {"images/chip one.bin"}},
      {"kt7 --sim=chip=D27C256,in=images/chip.", {"images/chip.hex"}},
      {"kt7-sim out=images/oth", {"images/other.s19"}},
      {"kt7 T=D27C256 L=images/chip.hex,", {}},  // the offset is a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(sorted(complete(c.line, tmp.path)), c.answers);
  }
}

// In an interactive bash on a terminal, Tab completes through bash's own line editor: the part
// after T= and after --sim=chip=, a blank after a whole word, none after a word that wants a
// value.
TEST(BashCompletion, TabInAnInteractiveShell) {
  TempDir tmp;
  auto pty = e2e::PtyScreen::start(
      {"/bin/bash", "--norc", "--noprofile", "-i"},
      {.env = {"PATH=" + buildPath(), "HOME=" + tmp.path, "INPUTRC=/dev/null", "PS1=$ "}});
  pty->send("source '" + kScript + "'\r\x0c");  // Ctrl+L: the prompt alone, at the top
  ASSERT_TRUE(pty->waitUntil([&] { return pty->rowText(1) == "$"; })) << pty->dump();
  struct Case {
    const char* typed;  // Tab follows, then "X" to show where the cursor stood
    const char* shown;
  };
  const Case cases[] = {
      {"kt7 T=D27C25", "$ kt7 T=D27C256 X"},
      {"kt7 --sim=chip=AM29F00", "$ kt7 --sim=chip=AM29F002BX"},  // two parts: what they share
      {"kt7 --sim=clock=virtual,ch", "$ kt7 --sim=clock=virtual,chip=X"},
      {"kt7 --dump-s", "$ kt7 --dump-screen X"},  // --dump-job shares "--dump-"
      {"kt7 T=D27C256 BU", "$ kt7 T=D27C256 BUS=X"},
      {"kt7-sim chip=MBM29F04", "$ kt7-sim chip=MBM29F040 X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    pty->send(c.typed);
    pty->send("\t");
    // The answer comes from the programs, so it shows when they have run.
    pty->waitUntil([&] { return pty->rowText(1).size() > std::string(c.typed).size() + 2; },
                   std::chrono::milliseconds(3000));
    pty->send("X");
    EXPECT_TRUE(pty->waitUntil([&] { return pty->rowText(1) == c.shown; })) << pty->dump();
    pty->send("\x15\x0c");  // Ctrl+U, Ctrl+L: the line empty again, at the top
    ASSERT_TRUE(pty->waitUntil([&] { return pty->rowText(1) == "$"; })) << pty->dump();
  }
  pty->send("exit\r");
  EXPECT_EQ(pty->waitForExit(), 0);
}

}  // namespace
}  // namespace kt7::test
