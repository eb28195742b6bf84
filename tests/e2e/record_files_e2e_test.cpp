// Files as the operator meets them with the built kt7: a file of today's tools from a script,
// with the reason on standard error at once and --lenient-records to read it; data that do not
// fit the buffer, which stop a batch; the reason after the terminal is restored; and long file
// names that stay inside the status panel, read back cell by cell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/kt7_on_terminal.h"
#include "e2e/pty_screen.h"
#include "e2e/shell_run.h"

namespace kt7::e2e {
namespace {

const std::string kKt7 = KT7_BINARY;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void make(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// srec_cat's Motorola S file with its defaults: a header, the data and a count record, and no
// termination record. A script without the option is told why its batch stopped at L=, at once;
// with the option the chip holds what srec_cat reads.
TEST(RecordFilesFromAShell, AFileWithoutItsEndRecord) {
  TempDir tmp;
  std::string image;
  for (int i = 0; i < 1000; ++i) image += static_cast<char>(i * 13 + (i >> 4));
  make(tmp.path + "/image.bin", image);
  ASSERT_EQ(std::system(("cd " + tmp.path +
                         " && srec_cat image.bin -binary -o image.s -motorola"
                         " && srec_cat image.s -motorola -fill 0xFF 0 0x8000 -o wanted.bin -binary")
                            .c_str()),
            0);
  const std::string sim = " --sim=clock=virtual,chip=D27C256,out=" + tmp.path + "/chip.bin";
  const std::string words = " T=D27C256 L=image.s W V Q";

  Shell strict = runShell(kKt7 + sim + words, tmp);
  EXPECT_EQ(strict.exitCode, 3);
  const std::string reason = "kt7: " + tmp.path +
                             "/image.s has no end record; its 32 records "
                             "were loaded\n";
  // The reason comes before the lines of the run's end, which come once it is over.
  EXPECT_TRUE(strict.err.starts_with(reason)) << strict.err;
  EXPECT_TRUE(has(strict.err, "kt7: the batch stopped at \"L=image.s\"")) << strict.err;
  EXPECT_EQ(slurp(tmp.path + "/chip.bin"), std::string(0x8000, '\xFF'));

  Shell lenient = runShell(kKt7 + " --lenient-records" + sim + words, tmp);
  EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
  EXPECT_FALSE(has(lenient.err, "end record")) << lenient.err;
  EXPECT_TRUE(slurp(tmp.path + "/chip.bin") == slurp(tmp.path + "/wanted.bin"));
}

// Data past the buffer's end in a batch: the load counts as failed, so the chip is not written
// without them; the final screen shows the loader's lines and standard error names what was
// left out.
TEST(RecordFilesFromAShell, DataPastTheBufferStopTheBatch) {
  TempDir tmp;
  make(tmp.path + "/five.bin", "12345");
  Shell run = runShell(kKt7 + " --sim=clock=virtual,chip=D27C256,out=" + tmp.path +
                           "/chip.bin T=D27C256 L=five.bin,FFFFFC W Q",
                       tmp);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(has(run.out, "\n\u2502  Buffer overfllow.")) << run.out;
  EXPECT_TRUE(has(run.out, "\n\u2502  Over fllow data was ignored.")) << run.out;
  EXPECT_TRUE(has(run.out, "\n\u2502  Press any key.")) << run.out;
  EXPECT_TRUE(has(run.err, "kt7: " + tmp.path +
                               "/five.bin: only its first 4 bytes fit the buffer from FFFFFC to "
                               "FFFFFF; the rest was ignored\n"))
      << run.err;
  EXPECT_EQ(slurp(tmp.path + "/chip.bin"), std::string(0x8000, '\xFF'));
}

// kt7 with `args`, its current directory `dir`, on a pseudo-terminal.
std::unique_ptr<PtyScreen> startIn(const std::string& dir, const TempDir& tmp,
                                   std::vector<std::string> args) {
  args.insert(args.begin(), kKt7);
  return PtyScreen::startFunction(
      [dir, args] {
        if (::chdir(dir.c_str()) != 0) return 126;
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 127;
      },
      {.env = kt7Environment(tmp)});
}

// In a terminal, the reason waits until the terminal is restored, and then stands on the
// screen the operator is left with.
TEST(RecordFilesOnTerminal, TheReasonComesAfterTheScreen) {
  TempDir tmp, dir;
  make(dir.path + "/fw.hex", ":0100200011CE\n:0400000508001000DF\n:00000001FF\n");
  auto pty = startIn(dir.path, tmp, {"--sim=clock=virtual", "T=D27C256", "L=fw.hex"});
  ASSERT_TRUE(pty->waitForText(8, 4, "Bad record type.")) << pty->dump();
  EXPECT_EQ(pty->text(9, 4, 14), "Press any key.");
  EXPECT_TRUE(pty->screen().altScreen());
  EXPECT_EQ(pty->output().find("record type 05"), std::string::npos);
  pty->send("x");
  ASSERT_TRUE(pty->waitForText(8, 3, "7. WRITE -> VERIFY")) << pty->dump();
  pty->send("q\r");
  EXPECT_EQ(pty->waitForExit(), 0);
  EXPECT_TRUE(pty->restored());
  // The line is longer than the terminal is wide: its two parts on the rows it wraps onto.
  const int row = pty->screen().find("kt7: " + dir.path + "/fw.hex: record type 05 at line 2;");
  EXPECT_GT(row, 0) << pty->dump();
  EXPECT_NE(pty->rowText(row).find("--lenient-records"), std::string::npos) << pty->dump();
  EXPECT_NE(pty->rowText(row + 1).find("start and count records"), std::string::npos)
      << pty->dump();
}

// File_Name shows the first 12 characters of a long name: every cell of the screen but those 12
// is what it is after loading a file with a one-letter name, the frames of both panels included.
TEST(RecordFilesOnTerminal, LongFileNamesStayInTheirField) {
  TempDir tmp, dir;
  const std::string k114 = std::string(110, 'n') + ".bin";
  const std::vector<std::string> kNames = {"a", "twelve12.bin", "thirteen.bin1", k114};
  for (const std::string& name : kNames) make(dir.path + "/" + name, "ABC");

  std::vector<std::vector<ScreenCell>> baseline;
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name.size());
    auto pty = startIn(dir.path, tmp, {"--sim=clock=virtual", "T=D27C256", "L=" + name});
    const std::string shown = name.substr(0, 12);
    ASSERT_TRUE(pty->waitForText(12, 68, shown)) << pty->dump();
    ASSERT_TRUE(pty->waitForText(14, 73, "000002")) << pty->dump();
    std::vector<std::vector<ScreenCell>> cells(26);
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) cells[row].push_back(pty->cell(row, col));
    pty->send("q\r");
    EXPECT_EQ(pty->waitForExit(), 0);
    if (baseline.empty()) {
      baseline = cells;
      continue;
    }
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const ScreenCell& got = cells[row][col - 1];
        const ScreenCell& base = baseline[row][col - 1];
        if (row == 12 && col >= 68 && col < 80) {
          const std::size_t i = static_cast<std::size_t>(col - 68);
          EXPECT_EQ(got.text, i < shown.size() ? shown.substr(i, 1) : " ") << row << "," << col;
          EXPECT_EQ(got.pcAttr(), base.pcAttr()) << row << "," << col;
        } else {
          EXPECT_EQ(got.text, base.text) << row << "," << col;
          EXPECT_EQ(got.pcAttr(), base.pcAttr()) << row << "," << col;
        }
      }
    }
  }
  // The frames of both panels are whole on the file's row.
  EXPECT_EQ(baseline[12][0].text, "\u2502");
  EXPECT_EQ(baseline[12][50].text, "\u2502");
  EXPECT_EQ(baseline[12][51].text, "\u2502");
  EXPECT_EQ(baseline[12][79].text, "\u2502");
}

}  // namespace
}  // namespace kt7::e2e
