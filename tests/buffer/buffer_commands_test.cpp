#include "buffer/buffer_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "buffer/buffer_rig.h"
#include "buffer/buffer_store.h"
#include "screen/screen.h"

namespace kt7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kSpan = 0x40000;  // the part of the buffer the cases look at

// A rig whose buffer holds the pattern over four windows, with a model of what it should hold.
struct PatternedBuffer {
  BufferRig rig;
  Bytes model = pattern(0, kSpan);
  PatternedBuffer() {
    rig.store(0, model);
    EXPECT_EQ(makeResident(rig.kt, 0), 0);
  }
  void expectModel() { EXPECT_TRUE(rig.contents(0, kSpan) == model); }
};

struct FillCase {
  const char* name;
  std::int32_t start, end;
  std::uint8_t value;
};

const FillCase kFills[] = {
    {"half of window 0 and half of the next", 0x8000, 0x17FFF, 0x00},
    {"one byte", 0x12345, 0x12345, 0x5A},
    {"whole windows", 0x10000, 0x2FFFF, 0xC3},
    {"window 0 from its first byte", 0, 0xF, 0x11},
};

TEST(FillRange, SetsExactlyTheRange) {
  for (const FillCase& c : kFills) {
    SCOPED_TRACE(c.name);
    PatternedBuffer b;
    b.rig.kt.store.CurrentAddress = 0x100;
    ASSERT_EQ(fillRange(b.rig.kt, c.start, c.end, c.value), 0);
    std::fill(b.model.begin() + c.start, b.model.begin() + c.end + 1, c.value);
    b.expectModel();
    EXPECT_TRUE(isResident(b.rig.kt, 0x100));  // the cursor's window is back
  }
}

TEST(FillRange, BeyondBufferTopGrowsTheBuffer) {
  BufferRig rig;
  ASSERT_EQ(fillRange(rig.kt, 0xFFF0, 0x2FFF0, 0x00), 0);
  EXPECT_EQ(rig.kt.store.BufferTop, 0x2FFFF);
  EXPECT_EQ(rig.contents(0xFFEF, 1), Bytes{0xFF});
  EXPECT_EQ(rig.contents(0xFFF0, 0x20001), Bytes(0x20001, 0x00));
  EXPECT_EQ(rig.contents(0x2FFF1, 15), Bytes(15, 0xFF));
}

TEST(FillRange, StopsAtAFailedExchange) {
  PatternedBuffer b;
  b.rig.failSpillTransfers(0, -1);
  b.rig.answerBoxes(1);
  EXPECT_EQ(fillRange(b.rig.kt, 0xFF00, 0x100FF, 0x00), -1);
  std::fill(b.model.begin() + 0xFF00, b.model.begin() + 0x10000, 0x00);  // what went before
  b.expectModel();
}

struct SwapCase {
  const char* name;
  std::int32_t start, end;
  Bytes after;
};

const SwapCase kSwaps[] = {
    {"every pair", 0, 5, {0x22, 0x11, 0x44, 0x33, 0x66, 0x55}},
    {"odd start moves to the next pair", 1, 5, {0x11, 0x22, 0x44, 0x33, 0x66, 0x55}},
    {"a last byte without partner stays", 0, 4, {0x22, 0x11, 0x44, 0x33, 0x55, 0x66}},
    {"a reversed range swaps nothing", 5, 0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
};

TEST(SwapPairs, ExchangesEvenAndOddBytes) {
  for (const SwapCase& c : kSwaps) {
    SCOPED_TRACE(c.name);
    BufferRig rig;
    rig.store(0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    ASSERT_EQ(swapPairs(rig.kt, c.start, c.end), 0);
    EXPECT_EQ(rig.contents(0, 7), [&] {
      Bytes b = c.after;
      b.push_back(0xFF);
      return b;
    }());
  }
}

TEST(SwapPairs, AcrossAWindowBoundary) {
  PatternedBuffer b;
  ASSERT_EQ(swapPairs(b.rig.kt, 0xFFF0, 0x1000F), 0);
  for (std::int64_t a = 0xFFF0; a < 0x10010; a += 2) std::swap(b.model[a], b.model[a + 1]);
  b.expectModel();
}

struct MoveCase {
  const char* name;
  std::int32_t start, end, destination;
};

const MoveCase kMoves[] = {
    {"overlapping forward inside window 0", 0x0000, 0x00FF, 0x0080},
    {"overlapping backward inside window 0", 0x0100, 0x01FF, 0x0180},
    {"a whole window forward over itself", 0x0000, 0xFFFF, 0x8000},
    {"across windows backward over itself", 0x18000, 0x27FFF, 0x10},
    {"out of the window into another", 0x100, 0x1FF, 0x30000},
    {"destination equal to the source", 0x1000, 0x1FFFF, 0x1000},
};

TEST(MoveRange, CopiesOverlappingRangesWhole) {
  for (const MoveCase& c : kMoves) {
    SCOPED_TRACE(c.name);
    PatternedBuffer b;
    std::vector<std::string> spill = b.rig.tempFiles();
    ASSERT_EQ(moveRange(b.rig.kt, c.start, c.end, c.destination), 0);
    Bytes moved(b.model.begin() + c.start, b.model.begin() + c.end + 1);
    std::copy(moved.begin(), moved.end(), b.model.begin() + c.destination);
    // The moved bytes survive the window's next exchange.
    ASSERT_EQ(makeResident(b.rig.kt, 0x20000), 0);
    b.expectModel();
    EXPECT_EQ(b.rig.tempFiles(), spill);  // the temporary file is gone
  }
}

TEST(MoveRange, NoTemporaryFileLeavesTheBufferAlone) {
  PatternedBuffer b;
  b.rig.kt.store.tempDir = b.rig.dir() + "/missing/";
  setTextPosition(b.rig.kt, 12, 4);
  EXPECT_EQ(moveRange(b.rig.kt, 0, 0xFFFF, 0x8000), -1);
  EXPECT_EQ(b.rig.pc.err.str(), "テンポラリファイルを作成できません: No such file or directory\n");
  EXPECT_EQ(b.rig.text(12, 4, 62),
            "Tenporari fairu o sakusei dekimasen: No such file or directory");
  b.expectModel();
}

// The screen's line is cut at the last column: it never wraps into the row below.
TEST(MoveRange, TheFailureLineOnTheScreenEndsAtTheLastColumn) {
  const std::string line = "Tenporari fairu o sakusei dekimasen: No such file or directory";
  for (int col : {19, 40, 79}) {
    SCOPED_TRACE(col);
    PatternedBuffer b;
    b.rig.kt.store.tempDir = b.rig.dir() + "/missing/";
    setTextPosition(b.rig.kt, 12, col);
    EXPECT_EQ(moveRange(b.rig.kt, 0, 0xFFFF, 0x8000), -1);
    const int room = 80 - col + 1;
    EXPECT_EQ(b.rig.text(12, col, room), line.substr(0, room));
    EXPECT_EQ(b.rig.text(13, 1, 80), std::string(80, ' '));
  }
}

TEST(MoveRange, StopsAtAFailedExchange) {
  PatternedBuffer b;
  b.rig.failSpillTransfers(0, -1);
  b.rig.answerBoxes(1);
  EXPECT_EQ(moveRange(b.rig.kt, 0x10000, 0x1FFFF, 0x30000), -1);
  EXPECT_EQ(b.rig.boxMessages.size(), 1u);
  EXPECT_TRUE(b.rig.tempFiles().empty());  // neither file has a name
}

// The forms, driven by keys.

std::uint16_t key(char ch) {
  return keyCodeOf(ch);
}

TEST(FillCommand, FormAsksAndFills) {
  BufferRig rig;
  rig.keys().type("8000\r17FFF\r");
  rig.keys().call([&] {
    EXPECT_EQ(rig.text(2, 4, 22), " Fill up buffer data. ");
    EXPECT_EQ(rig.cell(2, 4).attr, 0x30);
    EXPECT_EQ(rig.cell(2, 47).attr, 0x30);
    EXPECT_EQ(rig.text(4, 4, 22), "Start address = 008000");
    EXPECT_EQ(rig.text(6, 4, 22), "End address   = 017FFF");
    EXPECT_EQ(rig.text(8, 4, 18), "Fill up data  = 00");
  });
  rig.keys().type("0\rY");
  fillCommand(rig.kt, 0, 0);
  EXPECT_TRUE(rig.keys().exhausted());
  EXPECT_EQ(rig.text(10, 4, 22), " Are you sure? (Y/N) Y");
  EXPECT_EQ(rig.contents(0x7FFF, 1), Bytes{0xFF});
  EXPECT_EQ(rig.contents(0x8000, 0x10000), Bytes(0x10000, 0x00));
  EXPECT_EQ(rig.contents(0x18000, 1), Bytes{0xFF});
  EXPECT_EQ(rig.kt.store.BufferTop, 0x1FFFF);
}

TEST(FillCommand, EscStepsBackAField) {
  BufferRig rig;
  rig.keys().type("10\r20\r").key(kKeyEsc);  // value field: back to the end
  rig.keys().type("30\rAB\r").key(kKeyEsc);  // confirmation: back to the value
  rig.keys().type("CD\rN");                  // No: back to the start
  rig.keys().call([&] { EXPECT_EQ(rig.text(4, 4, 22), "Start address = 000010"); });
  rig.keys().type("\r\r\rY");  // every field kept
  fillCommand(rig.kt, 0, 0);
  EXPECT_TRUE(rig.keys().exhausted());
  EXPECT_EQ(rig.contents(0xF, 1), Bytes{0xFF});
  EXPECT_EQ(rig.contents(0x10, 0x21), Bytes(0x21, 0xCD));
  EXPECT_EQ(rig.contents(0x31, 1), Bytes{0xFF});
}

TEST(FillCommand, EscOnTheStartLeaves) {
  BufferRig rig;
  rig.keys().type("10\r").key(kKeyEsc).key(kKeyEsc);
  fillCommand(rig.kt, 0, 0);
  EXPECT_TRUE(rig.keys().exhausted());
  EXPECT_EQ(rig.contents(0, 0x100), Bytes(0x100, 0xFF));
}

TEST(FillCommand, StartAboveEndResetsTheEnd) {
  BufferRig rig;
  rig.keys().type("500\r100\r");
  rig.keys().call([&] { EXPECT_EQ(rig.text(6, 4, 22), "End address   = 00FFFF"); });
  rig.keys().type("\r1\ry");
  fillCommand(rig.kt, 0, 0);
  EXPECT_TRUE(rig.keys().exhausted());
  EXPECT_EQ(rig.contents(0x4FF, 1), Bytes{0xFF});
  EXPECT_EQ(rig.contents(0x500, 0xFB00), Bytes(0xFB00, 0x01));
}

TEST(MoveCommand, FormAsksAndMoves) {
  PatternedBuffer b;
  b.rig.keys().type("0\rFF\r80\r");
  b.rig.keys().call([&] {
    EXPECT_EQ(b.rig.text(2, 4, 19), " Move buffer data. ");
    EXPECT_EQ(b.rig.text(4, 4, 35), "Start address of source    = 000000");
    EXPECT_EQ(b.rig.text(6, 4, 35), "End address of source      = 0000FF");
    EXPECT_EQ(b.rig.text(8, 4, 35), "Top address of destination = 000080");
  });
  b.rig.keys().key(key('Y'));
  moveCommand(b.rig.kt, 0, 0);
  EXPECT_TRUE(b.rig.keys().exhausted());
  Bytes moved(b.model.begin(), b.model.begin() + 0x100);
  std::copy(moved.begin(), moved.end(), b.model.begin() + 0x80);
  b.expectModel();
}

TEST(SwapCommand, FormAsksAndSwaps) {
  BufferRig rig;
  rig.store(0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  rig.keys().type("\r");
  rig.keys().call([&] {
    EXPECT_EQ(rig.text(2, 4, 35), " Swap even and odd data in buffer. ");
    EXPECT_EQ(rig.text(6, 4, 22), "End address   = 00FFFF");
  });
  rig.keys().type("5\r");
  rig.keys().call([&] { EXPECT_EQ(rig.text(8, 4, 22), " Are you sure? (Y/N) Y"); });
  rig.keys().key(kKeyEnter);
  swapCommand(rig.kt, false, 0x100, 0x200);  // outside batch mode the batch range is not offered
  EXPECT_TRUE(rig.keys().exhausted());
  EXPECT_EQ(rig.contents(0, 6), (Bytes{0x22, 0x11, 0x44, 0x33, 0x66, 0x55}));
}

TEST(SwapCommand, BatchSwapsTheBatchRangeWithoutAsking) {
  BufferRig rig;
  rig.store(0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  swapCommand(rig.kt, true, 2, 5);  // no key is scripted: any question would end the test
  EXPECT_EQ(rig.text(4, 4, 22), "Start address = 000002");
  EXPECT_EQ(rig.text(6, 4, 22), "End address   = 000005");
  EXPECT_EQ(rig.contents(0, 6), (Bytes{0x11, 0x22, 0x44, 0x33, 0x66, 0x55}));
}

}  // namespace
}  // namespace kt7::test
