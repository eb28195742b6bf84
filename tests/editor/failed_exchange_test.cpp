// A spill file that can no longer be written (a full disk) costs the operator one box per
// failure: a redraw of the buffer view that meets a failed window exchange does not try again
// for its other lines, and shows them from the buffer's bytes as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kt7.h"
#include "harness/rig.h"
#include "harness/spill_faults.h"
#include "screen/screen.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

constexpr const char* kWriteFailure = " Can not write on temporaly file.";

// Answers up to `most` boxes with a key that nothing else reacts to, noting each message; then
// notes the buffer panel's rows.
struct Boxes {
  std::vector<std::string> messages;
  std::vector<std::string> panel;  // rows 19 to 23 from column 2

  void answer(Rig& rig, int most) {
    for (int i = 0; i < most; ++i) {
      rig.keys()
          .call([this, &rig] {
            std::string message = rig.text(5, 10, 33);
            if (message == kWriteFailure) messages.push_back(message);
          })
          .key(keyCodeOf('x'));
    }
    rig.keys().call([this, &rig] {
      for (int r = 19; r <= 23; ++r) panel.push_back(rig.text(r, 2, 24));
    });
  }
};

// The buffer reaches past the first window; the first window's way to the file works, the
// second's does not.
void bufferOfTwoWindowsOnAFullDisk(Rig& rig) {
  rig.keys().call([&rig] {
    rig.kt().store.BufferTop = 0x1FFFF;
    failSpillTransfers(rig.kt(), 4, -1);  // one window: four transfers
  });
}

struct FillCase {
  const char* name;
  std::vector<std::uint16_t> before;  // keys before F4
};

const FillCase kFills[] = {
    {"from the main menu", {}},
    {"in the panel editor", {kKeyTab}},
};

// F4 fills both windows; bringing the view's first window back needs the second written out,
// which fails: the command's box, then the view's one box, not one for every line.
TEST(FailedExchange, OneBoxForTheCommandAndOneForTheRedraw) {
  for (const FillCase& c : kFills) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.keys().type("x");
    bufferOfTwoWindowsOnAFullDisk(rig);
    for (std::uint16_t key : c.before) rig.keys().key(key);
    rig.keys().key(kKeyF4).type("0\r1FFFF\r11\ry");
    Boxes boxes;
    boxes.answer(rig, 8);
    EXPECT_EQ(rig.run().exitCode, 3);
    EXPECT_EQ(boxes.messages.size(), 2u);
    // The first window reached the file with the fill value, and every line shows it.
    const char* addresses[] = {"000000", "000010", "000020", "000030", "000040"};
    ASSERT_EQ(boxes.panel.size(), 5u);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(boxes.panel[i], std::string(addresses[i]) + " : 11 11 11 11 11 ");
  }
}

// A move onto a line of a window that cannot be brought in: one box, and the line that comes in
// shows that window's bytes, not the resident window's.
TEST(FailedExchange, OneBoxForAScrollingMove) {
  Rig rig;
  rig.keys().type("x");
  rig.keys().call([&rig] { rig.kt().store.BufferTop = 0x1FFFF; });
  rig.keys().key(kKeyTab).key(kKeyF6).type("FFB0\r");
  for (int i = 0; i < 4; ++i) rig.keys().key(kKeyDown);
  rig.keys().type("a").call([&rig] { failSpillTransfers(rig.kt(), 0, -1); });
  rig.keys().key(kKeyDown);
  Boxes boxes;
  boxes.answer(rig, 3);
  EXPECT_EQ(rig.run().exitCode, 3);
  EXPECT_EQ(boxes.messages.size(), 1u);
  ASSERT_EQ(boxes.panel.size(), 5u);
  EXPECT_EQ(boxes.panel[3], "00FFF0 : AF FF FF FF FF ");
  EXPECT_EQ(boxes.panel[4], "010000 : FF FF FF FF FF ");
}

}  // namespace
}  // namespace kt7::test
