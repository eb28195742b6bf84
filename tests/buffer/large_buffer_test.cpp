#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffer/buffer_commands.h"
#include "buffer/buffer_rig.h"
#include "buffer/buffer_store.h"

namespace kt7::test {
namespace {

constexpr std::int64_t kBufferSize = 0x1000000;  // 16 MiB, every window of the address space

// Fill, move and swap over the whole 16 MiB buffer agree byte for byte with a plain array that
// the same operations are applied to.
TEST(LargeBuffer, EveryByteOfSixteenMebibytes) {
  BufferRig rig;
  std::vector<std::uint8_t> model = pattern(0, kBufferSize);
  for (std::int64_t w = 0; w < kBufferSize; w += kWindowSize) {
    ASSERT_EQ(makeResident(rig.kt, static_cast<std::int32_t>(w)), 0);
    std::memcpy(windowForWrite(rig.kt, w), model.data() + w, kWindowSize);
  }
  EXPECT_EQ(rig.kt.store.BufferTop, 0xFFFFFF);

  auto fill = [&](std::int32_t s, std::int32_t e, std::uint8_t v) {
    ASSERT_EQ(fillRange(rig.kt, s, e, v), 0);
    std::fill(model.begin() + s, model.begin() + e + 1, v);
  };
  auto swap = [&](std::int32_t s, std::int32_t e) {
    ASSERT_EQ(swapPairs(rig.kt, s, e), 0);
    for (std::int64_t a = s + (s & 1); a + 1 <= e; a += 2) std::swap(model[a], model[a + 1]);
  };
  auto move = [&](std::int32_t s, std::int32_t e, std::int32_t d) {
    ASSERT_EQ(moveRange(rig.kt, s, e, d), 0);
    std::vector<std::uint8_t> moved(model.begin() + s, model.begin() + e + 1);
    std::copy(moved.begin(), moved.end(), model.begin() + d);
  };

  rig.kt.store.CurrentAddress = 0x654321;  // each operation brings it back
  fill(0x0123457, 0x0ABCDEF, 0x5A);
  swap(0x0011111, 0x0FEEEEE);
  move(0x0100001, 0x0DFFFFF, 0x0180003);  // forward over itself
  move(0x0800000, 0x0FFFFFF, 0x0000011);  // backward over itself
  swap(0x0000000, 0x0FFFFFF);
  fill(0x0FFFF00, 0x0FFFFFF, 0x00);
  EXPECT_EQ(rig.kt.store.BufferTop, 0xFFFFFF);
  EXPECT_TRUE(isResident(rig.kt, 0x654321));

  for (std::int64_t w = 0; w < kBufferSize; w += kWindowSize) {
    ASSERT_EQ(makeResident(rig.kt, static_cast<std::int32_t>(w)), 0);
    auto mismatch = std::mismatch(rig.window(), rig.window() + kWindowSize, model.begin() + w);
    ASSERT_EQ(mismatch.first, rig.window() + kWindowSize)
        << "first difference at " << std::hex << w + (mismatch.first - rig.window());
  }
}

}  // namespace
}  // namespace kt7::test
