#include "buffer/buffer_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "buffer/buffer_rig.h"
#include "platform/console/key_codes.h"
#include "platform/unwind.h"

namespace kt7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes blank(std::int64_t count) {
  return Bytes(static_cast<std::size_t>(count), 0xFF);
}

bool windowIsBlank(BufferRig& rig) {
  return std::all_of(rig.window(), rig.window() + kWindowSize,
                     [](std::uint8_t b) { return b == 0xFF; });
}

// What the store's descriptor and the spill file say.
struct StoreState {
  std::int32_t windowStart;
  std::int16_t windowDirty;
  std::int32_t spillExtent;
  std::int32_t bufferTop;
  off_t spillSize;
};

void expectStore(BufferRig& rig, const StoreState& want) {
  EXPECT_EQ(rig.kt.store.WindowStart, want.windowStart);
  EXPECT_EQ(rig.kt.store.WindowEnd, want.windowStart + 0xFFFF);
  EXPECT_EQ(rig.kt.store.WindowDirty, want.windowDirty);
  EXPECT_EQ(rig.kt.store.SpillExtent, want.spillExtent);
  EXPECT_EQ(rig.kt.store.BufferTop, want.bufferTop);
  EXPECT_EQ(rig.spillSize(), want.spillSize);
}

// The store from start-up through growth, return, rereading and clearing, step by step.
TEST(BufferStore, WindowMovesOverTheSpillFile) {
  BufferRig rig;
  {
    SCOPED_TRACE("after start-up");
    expectStore(rig, {0, 1, 0xFFFF, 0xFFFF, 0});
    EXPECT_TRUE(windowIsBlank(rig));
  }
  {
    SCOPED_TRACE("first access to 0x35000");
    rig.window()[0x1234] = 0x5A;
    ASSERT_EQ(makeResident(rig.kt, 0x35000), 0);
    expectStore(rig, {0x30000, 1, 0x2FFFF, 0x3FFFF, 0x30000});
    EXPECT_TRUE(windowIsBlank(rig));
    Bytes file = rig.spillBytes(0, 0x30000);
    EXPECT_EQ(file[0x1234], 0x5A);
    file[0x1234] = 0xFF;
    EXPECT_EQ(file, blank(0x30000));
  }
  {
    SCOPED_TRACE("back to 0x12345");
    rig.window()[0xABCD] = 0x77;
    ASSERT_EQ(makeResident(rig.kt, 0x12345), 0);
    expectStore(rig, {0x10000, 0, 0x3FFFF, 0x3FFFF, 0x40000});
    EXPECT_TRUE(windowIsBlank(rig));
    EXPECT_EQ(rig.spillBytes(0x3ABCD, 1), Bytes{0x77});
  }
  {
    SCOPED_TRACE("the resident window again, unchanged");
    rig.window()[0x10] = 0x42;  // not marked changed, so the file's bytes come back
    ASSERT_EQ(makeResident(rig.kt, 0x1FFFF), 0);
    expectStore(rig, {0x10000, 0, 0x3FFFF, 0x3FFFF, 0x40000});
    EXPECT_TRUE(windowIsBlank(rig));
  }
  {
    SCOPED_TRACE("clearBuffer over four windows");
    rig.store(0x20000, {1, 2, 3});
    rig.kt.store.CurrentAddress = 0x3FFF0;
    clearBuffer(rig.kt);
    EXPECT_EQ(rig.contents(0, 0x40000), blank(0x40000));
    expectStore(rig, {0x30000, 1, 0x3FFFF, 0x3FFFF, 0x40000});  // CurrentAddress's window
    // Every window but the resident one has been rewritten in the file.
    EXPECT_EQ(rig.spillBytes(0, 0x30000), blank(0x30000));
  }
}

TEST(BufferStore, WriteBlockCrossesWindows) {
  BufferRig rig;
  Bytes bytes = pattern(0xFFF0, 40);
  ASSERT_EQ(writeBlock(rig.kt, 0xFFF0, bytes.data(), 40), 0);
  EXPECT_EQ(rig.kt.store.WindowStart, 0x10000);
  EXPECT_EQ(rig.contents(0xFFF0, 40), bytes);
  EXPECT_EQ(rig.contents(0xFFEF, 1), Bytes{0xFF});
  EXPECT_EQ(rig.contents(0x10018, 1), Bytes{0xFF});
}

TEST(BufferStore, ReadBufferBytesLeavesTheWindowWhereItIs) {
  BufferRig rig;
  rig.store(0x1FFF8, pattern(0x1FFF8, 16));  // through window 0x10000 into 0x20000
  ASSERT_EQ(makeResident(rig.kt, 0), 0);
  rig.store(0xFFF8, pattern(0xFFF8, 8));  // window 0, changed in memory only
  Bytes seen(0x20010 - 0xFFF8);
  readBufferBytes(rig.kt, 0xFFF8, seen.data(), static_cast<int>(seen.size()));
  EXPECT_EQ(rig.kt.store.WindowStart, 0);
  EXPECT_EQ(seen, rig.contents(0xFFF8, static_cast<std::int64_t>(seen.size())));
  EXPECT_EQ(Bytes(seen.begin(), seen.begin() + 8), pattern(0xFFF8, 8));
  EXPECT_EQ(Bytes(seen.begin() + 0x10000, seen.begin() + 0x10010), pattern(0x1FFF8, 16));
  Bytes beyond(4);
  readBufferBytes(rig.kt, 0x7FFFE, beyond.data(), 4);
  EXPECT_EQ(beyond, blank(4));
}

// Spill-file failures, injected: the store's box shows its message once, the call gives -1, and
// the buffer's content stays what it was. The window stays true to its descriptor.
struct StoreFault {
  const char* name;
  int writesBeforeFault;
  int readsBeforeFault;
  std::int32_t address;
  const char* message;
  std::int32_t spillExtentAfter;
  bool windowStays;  // else the window is parked blank just past the file
};

const StoreFault kStoreFaults[] = {
    {"write back fails", 2, -1, 0x20000, " Can not write on temporaly file.", 0x3FFFF, true},
    {"extension fails at once", 4, -1, 0x65432, "Buffer overfllow.", 0x3FFFF, false},
    {"extension fails after one window", 8, -1, 0x65432, "Buffer overfllow.", 0x4FFFF, false},
    {"read fails", -1, 2, 0x20000, " Can not read temporaly file.", 0x3FFFF, false},
};

TEST(BufferStore, FailuresChangeNoByte) {
  for (const StoreFault& c : kStoreFaults) {
    SCOPED_TRACE(c.name);
    BufferRig rig;
    rig.store(0, pattern(0, 0x40000));
    ASSERT_EQ(makeResident(rig.kt, 0x100), 0);
    rig.store(0x100, {0xA5, 0x5A});  // window 0 changed, not yet in the file
    ASSERT_EQ(rig.kt.store.SpillExtent, 0x3FFFF);
    Bytes before = rig.contents(0, 0x80000);
    Bytes windowBefore(rig.window(), rig.window() + kWindowSize);

    rig.failSpillTransfers(c.writesBeforeFault, c.readsBeforeFault);
    rig.answerBoxes(1);
    EXPECT_EQ(makeResident(rig.kt, c.address), -1);
    EXPECT_EQ(rig.boxMessages, std::vector<std::string>{std::string(c.message).append(
                                   33 - std::string(c.message).size(), ' ')});
    EXPECT_TRUE(rig.keys().exhausted());
    EXPECT_EQ(rig.cell(4, 8).attr, 0x07);  // the box is gone again

    EXPECT_EQ(rig.kt.store.SpillExtent, c.spillExtentAfter);
    EXPECT_EQ(rig.kt.store.BufferTop, 0x3FFFF);
    if (c.windowStays) {
      EXPECT_EQ(rig.kt.store.WindowStart, 0);
      EXPECT_EQ(rig.kt.store.WindowDirty, 1);
      EXPECT_EQ(Bytes(rig.window(), rig.window() + kWindowSize), windowBefore);
    } else {
      EXPECT_EQ(rig.kt.store.WindowStart, rig.kt.store.SpillExtent + 1);
      EXPECT_EQ(rig.kt.store.WindowEnd, rig.kt.store.SpillExtent + 0x10000);
      EXPECT_EQ(rig.kt.store.WindowDirty, 0);
      EXPECT_TRUE(windowIsBlank(rig));
    }
    EXPECT_EQ(rig.contents(0, 0x80000), before);

    // Healed, the same access works and the bytes are all there.
    rig.failSpillTransfers(-1, -1);
    ASSERT_EQ(makeResident(rig.kt, c.address), 0);
    ASSERT_EQ(makeResident(rig.kt, 0x30000), 0);
    EXPECT_EQ(rig.contents(0, 0x80000), before);
  }
}

// The box itself: a framed box over the menu panel, the message and " Press any key.", then the
// menu lines are drawn again.
TEST(BufferStore, ErrorBoxWaitsForAKeyAndRestoresTheMenu) {
  BufferRig rig;
  rig.failSpillTransfers(0, -1);
  rig.keys().call([&] {
    EXPECT_EQ(rig.text(5, 10, 33), " Can not write on temporaly file.");
    EXPECT_EQ(rig.text(6, 10, 15), " Press any key.");
    EXPECT_EQ(rig.cell(4, 8).attr, 0x30);
    EXPECT_EQ(rig.cell(7, 47).attr, 0x30);
    EXPECT_EQ(rig.cell(5, 8).attr, 0x30);
    EXPECT_EQ(rig.cell(5, 9).attr, 0x07);
    EXPECT_FALSE(rig.pc.console.cursorVisible);
  });
  rig.keys().key(kKeyEsc);
  EXPECT_EQ(makeResident(rig.kt, 0x10000), -1);
  EXPECT_EQ(rig.text(5, 3, 18), "4. VERIFY         ");
  EXPECT_EQ(rig.cell(4, 8).attr, 0x07);

  // In the full-screen editor the menu stays away.
  BufferRig full;
  full.kt.screen.FullScreenEditor = 1;
  full.failSpillTransfers(0, -1);
  full.answerBoxes(1);
  EXPECT_EQ(makeResident(full.kt, 0x10000), -1);
  EXPECT_EQ(full.text(5, 3, 9), "         ");
}

TEST(BufferStore, ClearBufferStopsAtAFailedExchange) {
  BufferRig rig;
  rig.store(0x30000, {1});
  rig.kt.store.CurrentAddress = 0x30000;
  Bytes before = rig.contents(0, 0x40000);
  rig.failSpillTransfers(0, -1);
  rig.answerBoxes(1);
  clearBuffer(rig.kt);
  EXPECT_EQ(rig.boxMessages.size(), 1u);
  EXPECT_EQ(rig.contents(0, 0x40000), before);
}

}  // namespace
}  // namespace kt7::test
