#include "ops/range_entry.h"

#include <gtest/gtest.h>

#include "ops/ops_rig.h"
#include "screen/screen.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

// The operator's keys as text: '\r' is Enter, '\x1b' Esc and '#' the key that closes the range
// error box (its message is noted then).
void script(OpsRig& rig, const std::string& keys, std::vector<std::string>& boxes) {
  for (char c : keys) {
    if (c == '#') {
      rig.keys().call([&rig, &boxes] { boxes.push_back(rig.text(8, 10, 28)); });
      rig.keys().type("x");
    } else {
      rig.keys().key(keyCodeOf(c));
    }
  }
}

struct RangeCase {
  const char* name;
  int busSize, wordDevice, romNumber;
  std::int32_t deviceEnd, spillFree;
  bool repeat;  // unattended, with the stored range below
  std::int32_t storedStart, storedEnd, storedBuffer;
  const char* keys;
  int result;
  std::int32_t s, e, b;
  std::vector<std::string> boxes;
};

const std::string kOver = "End address is over.        ";
const std::string kShort = "Disk free space is shortage.";
constexpr std::int32_t kPlenty = 0x2000000;

const RangeCase kRangeCases[] = {
    {"bus 2 makes the start even",
     2,
     0,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "001235\r\r\rY",
     0,
     0x1234,
     0x7FFF,
     0x2468,
     {}},
    {"a word device's end is made odd",
     2,
     1,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "\r007FFE\r\rY",
     0,
     0,
     0x7FFF,
     0,
     {}},
    {"buffer start of a byte device on a 16-bit bus",
     2,
     0,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "001000\r\r\rY",
     0,
     0x1000,
     0x7FFF,
     0x2000,
     {}},
    {"buffer start of a word device on a 16-bit bus",
     2,
     1,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "001000\r\r\rY",
     0,
     0x1000,
     0x7FFF,
     0x1000,
     {}},
    {"buffer start of a word device on a 32-bit bus",
     4,
     1,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "001000\r\r\rY",
     0,
     0x1000,
     0x7FFF,
     0x2000,
     {}},
    {"a reversed range goes back to the device",
     1,
     0,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "000100\r0000FF\r\r\r\rY",
     0,
     0,
     0x7FFF,
     0,
     {}},
    {"an end past the device goes back to the device",
     1,
     0,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "\r008000\r\r\r\rY",
     0,
     0,
     0x7FFF,
     0,
     {}},
    {"a 4 MiB device on a 32-bit bus fills the buffer",
     4,
     0,
     3,
     0x3FFFFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "\r\r\rY",
     0,
     0,
     0x3FFFFF,
     0,
     {}},
    {"one bus word further is over",
     4,
     0,
     0,
     0x3FFFFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "\r\r000004\r#\r\r\rY",
     0,
     0,
     0x3FFFFF,
     0,
     {kOver}},
    // Taken of the span: 64 KiB into buffer 3F0000 ends at 3FFFFF, within 4 MiB of room.
    {"a range high in a large device",
     1,
     0,
     0,
     0x3FFFFF,
     0x400000,
     false,
     0,
     0,
     0,
     "3F0000\r\r3F0000\rY",
     0,
     0x3F0000,
     0x3FFFFF,
     0x3F0000,
     {}},
    {"the memory window needs no disk",
     1,
     0,
     0,
     0x1FFFF,
     40000,
     false,
     0,
     0,
     0,
     "\r00FFFF\r\rY",
     0,
     0,
     0xFFFF,
     0,
     {}},
    {"one byte past the window needs disk",
     1,
     0,
     0,
     0x1FFFF,
     40000,
     false,
     0,
     0,
     0,
     "\r010000\r\r#\x1b",
     -1,
     0,
     0,
     0,
     {kShort}},
    {"Esc at the start field", 1, 0, 0, 0x7FFF, kPlenty, false, 0, 0, 0, "\x1b", -1, 0, 0, 0, {}},
    {"Esc at the end field goes back to the start",
     1,
     0,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "000010\r\x1b\r\r\rY",
     0,
     0x10,
     0x7FFF,
     0x10,
     {}},
    {"Esc at the buffer field goes back to the end",
     1,
     0,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "\r001000\r\x1b\r\rY",
     0,
     0,
     0x1000,
     0,
     {}},
    {"Esc at the question proposes the buffer start again",
     1,
     0,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "000100\r\r002000\r\x1b\rY",
     0,
     0x100,
     0x7FFF,
     0x100,
     {}},
    {"N at the question starts again with the values typed",
     1,
     0,
     0,
     0x7FFF,
     kPlenty,
     false,
     0,
     0,
     0,
     "000100\r\r\rN\r000200\r\rY",
     0,
     0x100,
     0x200,
     0x100,
     {}},
    {"REPEAT takes the stored range without a question",
     1,
     0,
     0,
     0x7FFF,
     kPlenty,
     true,
     0x10,
     0x20,
     0x30,
     "",
     0,
     0x10,
     0x20,
     0x30,
     {}},
    {"REPEAT with a range that no longer fits: the box once, then the questions",
     4,
     0,
     0,
     0x3FFFFF,
     kPlenty,
     true,
     0,
     0x3FFFFF,
     0x10,
     "#\r\r\rY",
     0,
     0,
     0x3FFFFF,
     0,
     {kOver}},
};

TEST(EnterRange, ChecksAndProposesAsTheOperatorTypes) {
  for (const RangeCase& c : kRangeCases) {
    SCOPED_TRACE(c.name);
    OpsRig rig;
    std::vector<std::string> boxes;
    int result = 99;
    std::int32_t s = 0, e = 0, b = 0;
    rig.atStart([&](Kt7& kt) {
      AppState& st = kt.state;
      st.BusSize = static_cast<std::int16_t>(c.busSize);
      st.WordDevice = static_cast<std::int16_t>(c.wordDevice);
      st.RomNumber = static_cast<std::int16_t>(c.romNumber);
      st.DeviceEnd = c.deviceEnd;
      st.SpillFreeBytes = c.spillFree;
      st.RepeatPending = c.repeat ? 1 : 0;
      st.RangeStart = c.storedStart;
      st.RangeEnd = c.storedEnd;
      st.RangeBufferStart = c.storedBuffer;
      result = enterRange(kt, s, e, b);
      st.RepeatPending = 0;
    });
    script(rig, c.keys, boxes);
    rig.run();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(boxes, c.boxes);
    if (c.result != 0) continue;
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(e, c.e);
    EXPECT_EQ(b, c.b);
    // A confirmed range is stored; an unattended one leaves the stored range as it was.
    const AppState& st = rig.kt().state;
    bool asked = !c.repeat || !c.boxes.empty();
    EXPECT_EQ(st.RangeStart, asked ? c.s : c.storedStart);
    EXPECT_EQ(st.RangeEnd, asked ? c.e : c.storedEnd);
    EXPECT_EQ(st.RangeBufferStart, asked ? c.b : c.storedBuffer);
    EXPECT_TRUE(rig.keys().exhausted());
  }
}

TEST(EnterRange, ShowsTheValuesItUses) {
  OpsRig rig;
  rig.atStart([&](Kt7& kt) {
    kt.state.BusSize = 2;
    std::int32_t s, e, b;
    enterRange(kt, s, e, b);
  });
  rig.keys().type("001235\r\r\r");
  rig.keys().call([&] {
    EXPECT_EQ(rig.text(4, 4, 28), "ROM start address   = 001234");
    EXPECT_EQ(rig.text(5, 4, 28), "ROM end address     = 007FFF");
    EXPECT_EQ(rig.text(6, 4, 28), "Buffer start address= 002468");
    EXPECT_EQ(rig.text(8, 4, 22), " Are you sure? (Y/N) Y");
  });
  rig.keys().type("Y");
  rig.run();
}

}  // namespace
}  // namespace kt7::test
