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

const std::string kOver = "End address is over.        ";
const std::string kShort = "Disk free space is shortage.";
constexpr std::int32_t kPlenty = 0x2000000;

// The device and the stored range before the entry, the keys, and what the entry must give: the
// result, the range (looked at after a result 0) and the messages of the range error boxes.
struct RangeCase {
  const char* name;
  int busSize = 1, wordDevice = 0, romNumber = 0;
  std::int32_t deviceEnd = 0x7FFF, spillFree = kPlenty;
  bool repeat = false;  // unattended, with the stored range below
  std::int32_t storedStart = 0, storedEnd = 0, storedBuffer = 0;
  const char* keys = "";
  int result = 0;
  std::int32_t s = 0, e = 0, b = 0;
  std::vector<std::string> boxes = {};
};

const RangeCase kRangeCases[] = {
    {.name = "bus 2 makes the start even",
     .busSize = 2,
     .keys = "001235\r\r\rY",
     .s = 0x1234,
     .e = 0x7FFF,
     .b = 0x2468},
    {.name = "a word device's end is made odd",
     .busSize = 2,
     .wordDevice = 1,
     .keys = "\r007FFE\r\rY",
     .s = 0,
     .e = 0x7FFF,
     .b = 0},
    {.name = "buffer start of a byte device on a 16-bit bus",
     .busSize = 2,
     .keys = "001000\r\r\rY",
     .s = 0x1000,
     .e = 0x7FFF,
     .b = 0x2000},
    {.name = "buffer start of a word device on a 16-bit bus",
     .busSize = 2,
     .wordDevice = 1,
     .keys = "001000\r\r\rY",
     .s = 0x1000,
     .e = 0x7FFF,
     .b = 0x1000},
    {.name = "buffer start of a word device on a 32-bit bus",
     .busSize = 4,
     .wordDevice = 1,
     .keys = "001000\r\r\rY",
     .s = 0x1000,
     .e = 0x7FFF,
     .b = 0x2000},
    {.name = "a reversed range goes back to the device",
     .keys = "000100\r0000FF\r\r\r\rY",
     .s = 0,
     .e = 0x7FFF,
     .b = 0},
    {.name = "an end past the device goes back to the device",
     .keys = "\r008000\r\r\r\rY",
     .s = 0,
     .e = 0x7FFF,
     .b = 0},
    {.name = "a 4 MiB device on a 32-bit bus fills the buffer",
     .busSize = 4,
     .romNumber = 3,
     .deviceEnd = 0x3FFFFF,
     .keys = "\r\r\rY",
     .s = 0,
     .e = 0x3FFFFF,
     .b = 0},
    {.name = "one bus word further is over",
     .busSize = 4,
     .deviceEnd = 0x3FFFFF,
     .keys = "\r\r000004\r#\r\r\rY",
     .s = 0,
     .e = 0x3FFFFF,
     .b = 0,
     .boxes = {kOver}},
    // Taken of the span: 64 KiB into buffer 3F0000 ends at 3FFFFF, within 4 MiB of room.
    {.name = "a range high in a large device",
     .deviceEnd = 0x3FFFFF,
     .spillFree = 0x400000,
     .keys = "3F0000\r\r3F0000\rY",
     .s = 0x3F0000,
     .e = 0x3FFFFF,
     .b = 0x3F0000},
    {.name = "the memory window needs no disk",
     .deviceEnd = 0x1FFFF,
     .spillFree = 40000,
     .keys = "\r00FFFF\r\rY",
     .s = 0,
     .e = 0xFFFF,
     .b = 0},
    {.name = "one byte past the window needs disk",
     .deviceEnd = 0x1FFFF,
     .spillFree = 40000,
     .keys = "\r010000\r\r#\x1b",
     .result = -1,
     .boxes = {kShort}},
    {.name = "Esc at the start field", .keys = "\x1b", .result = -1},
    {.name = "Esc at the end field goes back to the start",
     .keys = "000010\r\x1b\r\r\rY",
     .s = 0x10,
     .e = 0x7FFF,
     .b = 0x10},
    {.name = "Esc at the buffer field goes back to the end",
     .keys = "\r001000\r\x1b\r\rY",
     .s = 0,
     .e = 0x1000,
     .b = 0},
    {.name = "Esc at the question proposes the buffer start again",
     .keys = "000100\r\r002000\r\x1b\rY",
     .s = 0x100,
     .e = 0x7FFF,
     .b = 0x100},
    {.name = "N at the question starts again with the values typed",
     .keys = "000100\r\r\rN\r000200\r\rY",
     .s = 0x100,
     .e = 0x200,
     .b = 0x100},
    {.name = "REPEAT takes the stored range without a question",
     .repeat = true,
     .storedStart = 0x10,
     .storedEnd = 0x20,
     .storedBuffer = 0x30,
     .keys = "",
     .s = 0x10,
     .e = 0x20,
     .b = 0x30},
    {.name = "REPEAT with a range that no longer fits: the box once, then the questions",
     .busSize = 4,
     .deviceEnd = 0x3FFFFF,
     .repeat = true,
     .storedEnd = 0x3FFFFF,
     .storedBuffer = 0x10,
     .keys = "#\r\r\rY",
     .s = 0,
     .e = 0x3FFFFF,
     .b = 0,
     .boxes = {kOver}},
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
      kt.device.BusSize = static_cast<std::int16_t>(c.busSize);
      kt.device.WordDevice = static_cast<std::int16_t>(c.wordDevice);
      kt.device.RomNumber = static_cast<std::int16_t>(c.romNumber);
      kt.device.DeviceEnd = c.deviceEnd;
      kt.store.SpillFreeBytes = c.spillFree;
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
    kt.device.BusSize = 2;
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
