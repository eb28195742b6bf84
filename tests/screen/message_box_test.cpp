#include "screen/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "core/kt7.h"
#include "screen/screen.h"
#include "screen/screen_rig.h"
#include "testing/scripted_input.h"

namespace kt7 {
namespace {

constexpr MessageBox kFramed = {.clear = {4, 7, 7, 30}, .rim = {4, 8, 7, 29}, .row = 5, .col = 10};

// The box clears its area, paints the rim around it, prints its lines and waits for one key.
TEST(MessageBox, ClearsPaintsTheRimAndPrintsTheLines) {
  test::ScreenRig rig;
  for (int row = 3; row <= 8; ++row) rig.fill(row, 6, std::string(26, 'x'));
  std::string shown[4];
  rig.script.call([&] {
    for (int i = 0; i < 4; ++i) shown[i] = rig.text(4 + i, 6, 26);
  });
  rig.script.key(keyCodeOf('z')).key(keyCodeOf('y'));
  showMessageBox(rig.kt, kFramed, {"First line.", "Press any key."});
  EXPECT_EQ(shown[0], "x" + std::string(24, ' ') + "x");
  EXPECT_EQ(shown[1], "x   First line.          x");
  EXPECT_EQ(shown[2], "x   Press any key.       x");
  EXPECT_EQ(shown[3], "x" + std::string(24, ' ') + "x");
  EXPECT_EQ(rig.text(3, 6, 26), std::string(26, 'x'));
  EXPECT_EQ(rig.text(8, 6, 26), std::string(26, 'x'));
  // The rim: the whole top and bottom rows and the two side columns, cyan as background.
  EXPECT_TRUE(rig.attrs(4, 8, 22, 0x30));
  EXPECT_TRUE(rig.attrs(7, 8, 22, 0x30));
  for (int row : {5, 6}) {
    EXPECT_EQ(rig.cell(row, 8).attr, 0x30);
    EXPECT_EQ(rig.cell(row, 29).attr, 0x30);
    EXPECT_TRUE(rig.attrs(row, 9, 20, 0x07));
    EXPECT_EQ(rig.cell(row, 7).attr, 0x07);
    EXPECT_EQ(rig.cell(row, 30).attr, 0x07);
  }
  // One key closed it, and the box stays on the screen.
  EXPECT_EQ(rig.script.pending(), 1u);
  EXPECT_EQ(rig.text(5, 10, 11), "First line.");
}

// How the key is awaited and what happens around the wait.
struct WaitCase {
  const char* name;
  MessageBox box;
  int nextChar;    // what a readChar after the box gives, F1 and "z" having been pressed
  int tonesFirst;  // tones sounded before the key wait
  bool cleared;    // the area is blank again afterwards
};

const WaitCase kWaitCases[] = {
    {"readKey takes F1 whole", kFramed, 'z', 0, false},
    {"readChar leaves F1's scan code",
     {.clear = {4, 7, 7, 30}, .row = 5, .col = 10, .wait = BoxKeyWait::kCharacter},
     kScanF1,
     0,
     false},
    {"three tones, then the key",
     {.row = 5, .col = 10, .tripleBeep = true, .wait = BoxKeyWait::kCharacter},
     kScanF1,
     3,
     false},
    {"cleared after the key",
     {.clear = {4, 7, 7, 30}, .rim = {4, 8, 7, 29}, .row = 5, .col = 10, .clearAfter = true},
     'z',
     0,
     true},
};

TEST(MessageBox, KeyWaitTonesAndClearing) {
  for (const WaitCase& c : kWaitCases) {
    SCOPED_TRACE(c.name);
    test::ScreenRig rig;
    int tones = -1;
    rig.script.call([&] {
      tones = 0;
      for (const auto& change : rig.speaker.changes) tones += change.on;
    });
    rig.script.key(kKeyF1).key(keyCodeOf('z'));
    showMessageBox(rig.kt, c.box, {"Failed."});
    EXPECT_EQ(tones, c.tonesFirst);
    EXPECT_EQ(readChar(rig.kt), c.nextChar);
    bool blank = rig.text(5, 10, 7) == std::string(7, ' ') && rig.attrs(4, 7, 24, 0x07) &&
                 rig.attrs(7, 7, 24, 0x07);
    EXPECT_EQ(blank, c.cleared);
  }
}

// Without an area or a rim the lines are printed into the cells as they are, attributes kept.
TEST(MessageBox, LinesAloneKeepTheCellsAttributes) {
  test::ScreenRig rig;
  for (int col = 1; col <= 20; ++col) rig.console.at(13, col) = {'x', 0x1E};
  rig.script.key(keyCodeOf('z'));
  showMessageBox(rig.kt, {.row = 13, .col = 4}, {"Can not"});
  EXPECT_EQ(rig.text(13, 1, 12), "xxxCan notxx");
  EXPECT_TRUE(rig.attrs(13, 1, 20, 0x1E));
  EXPECT_TRUE(rig.attrs(14, 1, 80, 0x07));
}

// A box notes the failure it reports, on one line and in its own words, before the key wait: the
// line that asks for the key is no part of it.
TEST(MessageBox, NotesTheFailureBeforeTheKeyWait) {
  struct Case {
    const char* name;
    MessageBox box;
    std::initializer_list<const char*> lines;
    FailureOf of;
    const char* noted;
  };
  const Case cases[] = {
      {"one line",
       kFramed,
       {"Comunication error occured!", "Press any key."},
       FailureOf::kWord,
       "Comunication error occured!"},
      {"a file's reason",
       {.row = 5, .col = 10, .failureOf = FailureOf::kLink},
       {" Can not create the file.", " Permission denied", " Press any key."},
       FailureOf::kLink,
       "Can not create the file. Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScreenRig rig;
    FailureNote atTheWait;
    rig.script.call([&] { atTheWait = rig.kt.failure; }).key(keyCodeOf('z'));
    showMessageBox(rig.kt, c.box, c.lines);
    EXPECT_EQ(atTheWait.text, c.noted);
    EXPECT_EQ(atTheWait.of, c.of);
  }
}

}  // namespace
}  // namespace kt7
