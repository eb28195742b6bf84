// Batch runs of the built kt7 from a shell, as a script or a production line runs it: exit code,
// the final screen on standard output, progress and reasons on standard error, the chip image
// the simulated programmer leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "e2e/pty_screen.h"
#include "e2e/shell_run.h"

namespace kt7::e2e {
namespace {

const std::string kKt7 = KT7_BINARY;

std::uint8_t pattern(std::size_t address) {
  return static_cast<std::uint8_t>(address * 7 + (address >> 8));
}

std::vector<std::uint8_t> patternBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t a = 0; a < count; ++a) bytes[a] = pattern(a);
  return bytes;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `bytes` from address 0 as Intel HEX data records of 16 bytes and the end record.
void writeIntelHex(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    std::size_t n = std::min<std::size_t>(16, bytes.size() - at);
    unsigned sum = static_cast<unsigned>(n + (at >> 8) + (at & 0xFF));
    std::fprintf(f, ":%02X%04X00", static_cast<unsigned>(n), static_cast<unsigned>(at));
    for (std::size_t i = 0; i < n; ++i) {
      std::fprintf(f, "%02X", bytes[at + i]);
      sum += bytes[at + i];
    }
    std::fprintf(f, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  }
  std::fputs(":00000001FF\n", f);
  std::fclose(f);
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A whole batch that succeeds ends with 0 and the final screen; the chip keeps what was written,
// and every operation's progress ends in a line of its own.
TEST(BatchFromAShell, AReadWrittenBackAndVerifiedEndsWithZero) {
  TempDir tmp;
  writeFile(tmp.path + "/before.bin", patternBytes(0x40000));
  Shell shell =
      runShell(kKt7 +
                   " --sim=clock=virtual,chip=AM29F002BT,in=before.bin,out=after.bin COM=1 "
                   "T=AM29F002BT R W V Q",
               tmp);
  EXPECT_EQ(shell.exitCode, 0) << shell.err << shell.out;
  EXPECT_EQ(std::count(shell.out.begin(), shell.out.end(), '\n'), 25) << shell.out;
  EXPECT_TRUE(has(shell.out, "ROM_Type      AM29F002BT")) << shell.out;
  EXPECT_EQ(readFile(tmp.path + "/after.bin"), patternBytes(0x40000));
  for (const char* end : {"kt7: READING 100% ", "kt7: WRITING 100% ", "kt7: VERIFYING 100% "})
    EXPECT_TRUE(has(shell.err, end)) << end << "\n" << shell.err;
  EXPECT_FALSE(has(shell.err, "exit code 3"));
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// The issue's own line: an image loaded, written and verified, left in out=FILE.
TEST(BatchFromAShell, AnImageLoadedWrittenAndVerified) {
  ASSERT_TRUE(programCommands().loadDialog) << "L needs F1 wired to the load dialog";
  TempDir tmp;
  const std::vector<std::uint8_t> image = patternBytes(0x1000);
  writeIntelHex(tmp.path + "/image.hex", image);
  Shell shell = runShell(
      kKt7 +
          " --sim=clock=virtual,chip=AM29F002BT,out=chip.bin COM=1 T=AM29F002BT L=image.hex "
          "W V Q",
      tmp);
  EXPECT_EQ(shell.exitCode, 0) << shell.err << shell.out;
  std::vector<std::uint8_t> chip = readFile(tmp.path + "/chip.bin");
  ASSERT_EQ(chip.size(), 0x40000u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin()));
  EXPECT_TRUE(std::all_of(chip.begin() + 0x1000, chip.end(), [](std::uint8_t b) {
    return b == 0xFF;
  }));  // the rest of the cleared buffer
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// A chip read and saved to a file with S.
TEST(BatchFromAShell, AChipReadIntoAFile) {
  ASSERT_TRUE(programCommands().saveDialog) << "S needs F2 wired to the save dialog";
  TempDir tmp;
  writeFile(tmp.path + "/chip.bin", patternBytes(0x8000));
  Shell shell =
      runShell(kKt7 + " --sim=clock=virtual,in=chip.bin T=D27C256 R S=out.bin,0,7FFF Q", tmp);
  EXPECT_EQ(shell.exitCode, 0) << shell.err << shell.out;
  EXPECT_EQ(readFile(tmp.path + "/out.bin"), patternBytes(0x8000));
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// A batch command that fails leaves the program interactive; without a key source the run ends
// with 3, the final screen shows why, and so does one line on standard error, in the screen's
// words, before the line that says where the batch stopped.
TEST(BatchFromAShell, AFailureEndsWithThreeAndTheScreenThatShowsWhy) {
  struct Case {
    const char* name;
    const char* sim;  // options after clock=virtual
    const char* words;
    std::vector<std::string> shown;  // on the final screen
    const char* progress;            // a line on standard error, or ""
    const char* failure;             // the failure's line, after "kt7: "
    const char* ending;              // where the batch stopped, said before the run's end
  };
  const Case cases[] = {
      {"a verify against a changed chip",
       ",in=chip.bin",
       "T=D27C256 V=0,7FFF,0 Q",
       {"NG : 000010 FF 00"},
       "kt7: VERIFYING 0% 0 bytes/s stopped\n",
       "VERIFY failed: NG : 000010 FF 00",
       "the batch stopped at \"V=0,7FFF,0\"; the word after it did not run"},
      {"a blank check of a chip that holds data",
       ",in=chip.bin",
       "T=D27C256 B Q",
       {"NG : 000010 00"},
       "",
       "BLANK CHECK failed: NG : 000010 00",
       "the batch stopped at \"B\"; the word after it did not run"},
      {"a part name the catalogue does not know",
       "",
       "T=NOSUCHPART W Q",
       {" Select ROM type "},
       "",
       "T=NOSUCHPART: no device of that name",
       "the batch stopped at \"T=NOSUCHPART\"; the 2 words after it did not run"},
      {"a set-up the programmer refuses",
       ",refuse=T",
       "T=D27C256 W Q",
       {"Can not set up."},
       "",
       "T=D27C256: Can not set up.",
       "the batch stopped at \"T=D27C256\"; the 2 words after it did not run"},
      {"a range past the device",
       "",
       "T=D27C256 V=0,FFFFF Q",
       {" VERIFY ", "ROM start address"},
       "",
       "V=0,FFFFF: the range does not fit the device or the buffer",
       "the batch stopped at \"V=0,FFFFF\"; the word after it did not run"},
      {"a buffer start past the buffer",
       ",chip=AM29F002BT",
       "T=AM29F002BT R=0,7FFFF,100000 Q",
       {" READ ", "ROM start address"},
       "",
       "R=0,7FFFF,100000: the range does not fit the device or the buffer",
       "the batch stopped at \"R=0,7FFFF,100000\"; the word after it did not run"},
      {"a save over a file that is there",
       ",in=chip.bin",
       "T=D27C256 R S=chip.bin Q",
       {" There is a same name file."},
       "kt7: READING 100% ",
       "S=chip.bin: There is a same name file.",
       "the batch stopped at \"S=chip.bin\"; the word after it did not run"},
      {"a programmer that falls silent",
       ",silentfrom=s",
       "T=D27C256 V Q",
       {"Comunication error occured!"},
       "kt7: VERIFYING 0% 0 bytes/s stopped\n",
       "Comunication error occured!",
       "the batch stopped at \"V\"; the word after it did not run"},
      {"a file that is not there",
       "",
       "T=D27C256 L=nosuch.hex W Q",
       {" File not found!"},
       "",
       "L=nosuch.hex: File not found!",
       "the batch stopped at \"L=nosuch.hex\"; the 2 words after it did not run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::vector<std::uint8_t> chip(0x8000, 0xFF);
    chip[0x10] = 0x00;  // the first block differs from the cleared buffer
    writeFile(tmp.path + "/chip.bin", chip);
    Shell shell = runShell(kKt7 + " --sim=clock=virtual" + c.sim + " " + c.words, tmp);
    EXPECT_EQ(shell.exitCode, 3) << shell.err << shell.out;
    EXPECT_EQ(std::count(shell.out.begin(), shell.out.end(), '\n'), 25) << shell.out;
    for (const std::string& text : c.shown) EXPECT_TRUE(has(shell.out, text)) << text << shell.out;
    EXPECT_TRUE(shell.err.ends_with("kt7: " + std::string(c.failure) + "\nkt7: " + c.ending + "\n" +
                                    kNoKeySource))
        << shell.err;
    if (*c.progress) {
      EXPECT_TRUE(has(shell.err, c.progress)) << shell.err;
    }
    // The file the save would have replaced is still the one that was there.
    EXPECT_EQ(readFile(tmp.path + "/chip.bin"), chip);
    EXPECT_FALSE(tmp.hasSpillFiles());
  }
}

// The progress lines say how each operation ended: a blank check (it has no bar) at its start and
// its end, a failed write by the bytes it sent, a write whose final letter never came at 100 %
// of them, stopped.
TEST(BatchFromAShell, ProgressLinesSayHowAnOperationEnded) {
  struct Case {
    const char* name;
    const char* run;  // after kt7
    int exitCode;
    std::vector<std::string> lines;  // rates as "R"; the lines of where the batch stopped left out
  };
  const std::regex rate(" [0-9]+ bytes/s ");
  const Case cases[] = {
      {"a blank check that passes",
       "--sim=clock=virtual T=D27C256 B Q",
       0,
       {"kt7: BLANK CHECKKING 0% R -:-- left", "kt7: BLANK CHECKKING 100% R 0:00 left"}},
      {"a blank check that fails",
       "--sim=clock=virtual,in=chip.bin T=D27C256 B Q",
       3,
       {"kt7: BLANK CHECKKING 0% R -:-- left", "kt7: BLANK CHECKKING 0% R stopped",
        "kt7: BLANK CHECK failed: NG : 000010 00"}},
      {"a write that fails before its first cell",
       "--sim=clock=virtual,chip=AM29F002BT,failat=1000 T=AM29F002BT W Q",
       3,
       {"kt7: WRITING 0% R stopped", "kt7: WRITE failed: l=0003ECNG : 0003E8 FF FF"}},
      {"a write whose final letter never comes",
       "--sim=clock=virtual,nofinal T=D27C256 W Q",
       3,
       {"kt7: WRITING 100% R stopped", "kt7: Comunication error occured!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::vector<std::uint8_t> chip(0x8000, 0xFF);
    chip[0x10] = 0x00;
    writeFile(tmp.path + "/chip.bin", chip);
    Shell shell = runShell("KT7_SILENCE=2 " + kKt7 + " " + c.run, tmp);
    EXPECT_EQ(shell.exitCode, c.exitCode) << shell.err;
    std::vector<std::string> lines;
    std::istringstream err(shell.err);
    for (std::string line; std::getline(err, line);)
      if (!line.starts_with("kt7: the ")) lines.push_back(std::regex_replace(line, rate, " R "));
    EXPECT_EQ(lines, c.lines) << shell.err;
    // What was sent has a rate: a line of "0 bytes/s" would say nothing went.
    if (c.lines[0].starts_with("kt7: WRITING")) {
      EXPECT_FALSE(has(shell.err, " 0 bytes/s")) << shell.err;
    }
  }
}

// A signal during a write ends it through the normal shutdown; its last progress line says it
// stopped, where it had come to, not the time it would have needed.
TEST(BatchFromAShell, ASignalDuringAWriteEndsItsProgressStopped) {
  TempDir tmp;
  const std::string err = tmp.path + "/err.txt";
  pid_t pid = fork();
  if (pid == 0) {
    chdir(tmp.path.c_str());
    int null = open("/dev/null", O_RDWR);
    int file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(file, 2);
    setenv("TMP", tmp.path.c_str(), 1);
    // 512 KiB at 100 us a byte: far longer than the test waits.
    execl(kKt7.c_str(), kKt7.c_str(), "--sim=chip=AM29F040,prog=100", "T=AM29F040", "W", "Q",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  auto slurp = [&] {
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The first line under way comes some seconds into the write.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!has(slurp(), "kt7: WRITING ") && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(has(slurp(), "kt7: WRITING ")) << slurp();
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string text = slurp();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("kt7: WRITING ")) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u) << text;
  EXPECT_TRUE(lines.back().ends_with(" stopped")) << text;
  EXPECT_TRUE(lines[lines.size() - 2].ends_with(" left")) << text;
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// Words before the first "T" start no batch: nothing of them runs, and standard error says so
// before the run ends at the first wait for a key.
TEST(BatchFromAShell, WordsBeforeTheFirstTAreNotRunAndSaySo) {
  TempDir tmp;
  writeIntelHex(tmp.path + "/a.hex", patternBytes(0x100));
  Shell shell = runShell(
      kKt7 + " --sim=clock=virtual,chip=AM29F002BT,out=chip.bin L=a.hex T=AM29F002BT P Q", tmp);
  EXPECT_EQ(shell.exitCode, 3) << shell.err;
  EXPECT_EQ(shell.err,
            "kt7: batch mode starts only with a word beginning with T, and \"L=a.hex\" does not: "
            "the 4 words given were not run\n" +
                kNoKeySource);
  EXPECT_TRUE(has(shell.out, "ROM_Type      HN27C256HG")) << shell.out;  // T=... did not run
  // Nothing was written: the chip is as blank as it came.
  const std::vector<std::uint8_t> chip = readFile(tmp.path + "/chip.bin");
  EXPECT_FALSE(chip.empty());
  EXPECT_TRUE(std::all_of(chip.begin(), chip.end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_FALSE(tmp.hasSpillFiles());
}

// On a terminal the bar on the screen is the progress: no line may break into the screen. With
// the keys from a terminal but both outputs in files, the lines go to the error file.
TEST(BatchFromAShell, ProgressLinesOnlyWhereNoScreenShowsTheBar) {
  TempDir tmp;
  // A write long enough for lines under way; BUS=W after it says on the screen that it is over,
  // and the run stays for a look at the screen before it quits.
  auto drawn =
      PtyScreen::start({kKt7, "--sim=clock=virtual,chip=AM29F040", "T=AM29F040", "W", "BUS=W"},
                       {.env = kt7Environment(tmp)});
  ASSERT_TRUE(drawn->waitForTextAnywhere("Word/0")) << drawn->dump();
  EXPECT_EQ(drawn->screen().find("kt7: "), 0) << drawn->dump();
  drawn->send("q\r");
  EXPECT_EQ(drawn->waitForExit(), 0);
  EXPECT_TRUE(drawn->restored());

  const std::string out = tmp.path + "/screen.txt", err = tmp.path + "/progress.txt";
  auto undrawn = PtyScreen::start(
      {"/bin/sh", "-c", kKt7 + " --sim=clock=virtual T=D27C256 W Q >" + out + " 2>" + err},
      {.env = kt7Environment(tmp)});
  EXPECT_EQ(undrawn->waitForExit(), 0);
  EXPECT_TRUE(undrawn->restored());
  std::ifstream errors(err);
  std::stringstream text;
  text << errors.rdbuf();
  EXPECT_TRUE(has(text.str(), "kt7: WRITING 100% ")) << text.str();
  std::vector<std::uint8_t> screen = readFile(out);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
}

}  // namespace
}  // namespace kt7::e2e
