// What the program has to say on its error output reaches the operator's terminal whole, after
// the terminal is restored, and never breaks the screen while it is drawn.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/kt7_process.h"
#include "e2e/pty_screen.h"

namespace kt7::e2e {
namespace {

// A pseudo-terminal pair of the test's own: the far side stands for a serial line behind which
// nothing answers.
struct SilentLine {
  SilentLine() {
    char name[128] = {};
    ok = openpty(&master, &slave, name, nullptr, nullptr) == 0;
    path = name;
  }
  ~SilentLine() {
    if (!ok) return;
    close(slave);
    close(master);
  }
  SilentLine(const SilentLine&) = delete;
  SilentLine& operator=(const SilentLine&) = delete;
  bool ok = false;
  int master = -1, slave = -1;
  std::string path;
};

// A start-up that fails leaves its message on the restored screen.
TEST(ErrorOutputOnTerminal, StartUpFailuresCanBeRead) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string env;  // one NAME=value, or empty
    std::string message;
  };
  TempDir tmp;
  SilentLine silent;
  ASSERT_TRUE(silent.ok);
  const Case cases[] = {
      {"a line nothing answers on: the device and how to choose another",
       {},
       "KT7_COM1=" + silent.path,
       "kt7: COM1 is " + silent.path + "; KT7_COM1=DEVICE chooses"},
      {"port number too high", {"COM=5"}, "", "Bad port number."},
      {"no carrier", {"--sim=nocarrier,clock=virtual"}, "", "KT-7 not ready or not connected!"},
      {"programmer silent", {"--sim=silent,clock=virtual"}, "", "Communication error occured!"},
      {"device that cannot be opened",
       {},
       "KT7_COM1=" + tmp.path + "/no-port",
       "kt7: " + tmp.path + "/no-port: No such file or directory"},
      {"unknown chip in the socket", {"--sim=chip=NOSUCH"}, "", "kt7: unknown chip \"NOSUCH\""},
      {"spill directory that cannot be written",
       {"--sim=clock=virtual"},
       "TMP=/sys",
       " Drive error occured!: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {KT7_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    PtyOptions options{.env = {"KT7_BEEP=off", "TMP=" + tmp.path}};
    if (!c.env.empty()) options.env.push_back(c.env);
    auto pty = PtyScreen::start(argv, options);
    EXPECT_EQ(pty->waitForExit(), 1);
    EXPECT_TRUE(pty->restored());
    EXPECT_FALSE(pty->screen().altScreen());
    EXPECT_GT(pty->screen().find(c.message), 0) << pty->dump();
  }
}

// The move's failure while the screen is up: the screen stays in place (no row scrolled away,
// no text wrapped past the last column), and the message in its own words comes out after the
// terminal is restored.
TEST(ErrorOutputOnTerminal, AFailureWhileTheScreenIsUpKeepsTheScreenWhole) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--sim"});
  ASSERT_TRUE(pty->waitForText(16, 5, " KT-7 Control Program for IBM-PC/AT Ver.4.22 "))
      << pty->dump();
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(16, 5, "\u2500\u2500\u2500")) << pty->dump();
  // The spill file has no name, so the directory can go: the move cannot make its file.
  ASSERT_TRUE(std::filesystem::remove(tmp.path));

  pty->send("\x1bOR");  // F3: move
  ASSERT_TRUE(pty->waitForText(2, 4, " Move buffer data. ")) << pty->dump();
  pty->send("0\rFFFF\r10000\r");
  ASSERT_TRUE(pty->waitForTextAnywhere("Are you sure? (Y/N) Y")) << pty->dump();
  pty->send("y");
  // The menu lines are redrawn over the start of the line; its end stays, at the last column.
  const std::string tail = "dekimasen: No such file or dir";
  ASSERT_TRUE(pty->waitForTextAnywhere(tail)) << pty->dump();
  int row = pty->screen().find(tail);
  EXPECT_EQ(pty->text(row, 81 - static_cast<int>(tail.size()), static_cast<int>(tail.size())),
            tail);
  // Nothing of it wrapped into the next row.
  EXPECT_EQ(pty->cell(row + 1, 1).text, "\u2502") << pty->dump();
  EXPECT_EQ(pty->screen().find("ectory"), 0) << pty->dump();
  // No row scrolled away, and nothing raw in between.
  EXPECT_EQ(pty->text(1, 23, 6), " MENU ") << pty->dump();
  EXPECT_EQ(pty->text(1, 64, 6), "STATUS") << pty->dump();
  EXPECT_EQ(pty->text(17, 23, 6), "BUFFER") << pty->dump();
  EXPECT_EQ(pty->text(25, 3, 6), " LOAD ") << pty->dump();
  EXPECT_EQ(pty->screen().find("\u30c6\u30f3\u30dd\u30e9\u30ea"), 0) << pty->dump();

  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_GT(pty->screen().find(
                "\u30c6\u30f3\u30dd\u30e9\u30ea\u30d5\u30a1\u30a4\u30eb\u3092\u4f5c\u6210\u3067"
                "\u304d\u307e\u305b\u3093: No such file or directory"),
            0)
      << pty->dump();
}

// Words that start no batch are ignored, and the line that says so comes after the terminal is
// restored, not into the screen.
TEST(ErrorOutputOnTerminal, WordsThatStartNoBatchAreSaidNotToRun) {
  TempDir tmp;
  auto pty = startKt7(tmp, {"--sim", "L=a.hex", "T=D27C256", "R"});
  passBanner(*pty);
  EXPECT_EQ(pty->screen().find("batch mode"), 0) << pty->dump();
  EXPECT_EQ(pty->text(2, 68, 10), "HN27C256HG");  // the default device: T=D27C256 did not run
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  EXPECT_GT(pty->screen().find("kt7: batch mode starts only with a word beginning with T, and"), 0)
      << pty->dump();
  EXPECT_GT(pty->screen().find("the 3 words given were not run"), 0) << pty->dump();
}

}  // namespace
}  // namespace kt7::e2e
