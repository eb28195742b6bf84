#include "catalogue/lane_mapping.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/app_state.h"

namespace kt7 {
namespace {

struct LaneCase {
  const char* name;
  int wordDevice;
  int busSize;
  int romNumber;
  std::int32_t bufferStart;
  std::vector<std::int32_t> addresses;  // of device bytes 0, 1, 2, ...
};

const LaneCase kLanes[] = {
    {"byte device on a byte bus", 0, 1, 0, 0x100, {0x100, 0x101, 0x102, 0x103}},
    {"byte device, bus 2, ROM No. 0", 0, 2, 0, 0, {0, 2, 4, 6}},
    {"byte device, bus 2, ROM No. 1: the odd bytes", 0, 2, 1, 0, {1, 3, 5, 7}},
    {"byte device, bus 4, ROM No. 2", 0, 4, 2, 0x1000, {0x1002, 0x1006, 0x100A, 0x100E}},
    {"byte device, bus 4, ROM No. 3", 0, 4, 3, 0, {3, 7, 11, 15}},
    {"word device on a word bus", 1, 2, 0, 0x10, {0x10, 0x11, 0x12, 0x13}},
    {"word device, bus 4, ROM No. 0", 1, 4, 0, 0, {0, 1, 4, 5, 8, 9}},
    {"word device, bus 4, ROM No. 1", 1, 4, 1, 0x20, {0x22, 0x23, 0x26, 0x27, 0x2A, 0x2B}},
};

// The walk an engine makes (first address, then one step per byte) and the closed form agree
// with the lanes the target bus puts each device on.
TEST(LaneMapping, DeviceBytesLieOnTheirLane) {
  for (const LaneCase& c : kLanes) {
    SCOPED_TRACE(c.name);
    AppState s;
    s.WordDevice = static_cast<std::int16_t>(c.wordDevice);
    s.BusSize = static_cast<std::int16_t>(c.busSize);
    s.RomNumber = static_cast<std::int16_t>(c.romNumber);
    std::vector<std::int32_t> walked, computed;
    std::int32_t address = firstLaneAddress(s, c.bufferStart);
    for (std::size_t i = 0; i < c.addresses.size(); ++i) {
      walked.push_back(address);
      address = nextLaneAddress(s, address);
      computed.push_back(laneAddress(s, c.bufferStart, static_cast<std::int32_t>(i)));
    }
    EXPECT_EQ(walked, c.addresses);
    EXPECT_EQ(computed, c.addresses);
  }
}

// All lanes of a bus together cover every buffer byte of the span exactly once.
TEST(LaneMapping, TheLanesOfABusShareTheBufferWithoutOverlap) {
  for (int word = 0; word <= 1; ++word) {
    for (int bus : {1, 2, 4}) {
      if (bus < word + 1) continue;
      SCOPED_TRACE(testing::Message() << "word " << word << " bus " << bus);
      std::vector<int> hits(64, 0);
      AppState s;
      s.WordDevice = static_cast<std::int16_t>(word);
      s.BusSize = static_cast<std::int16_t>(bus);
      const int lanes = bus / (word + 1);
      const int bytesPerDevice = 64 / lanes;
      for (int rom = 0; rom < lanes; ++rom) {
        s.RomNumber = static_cast<std::int16_t>(rom);
        std::int32_t a = firstLaneAddress(s, 0);
        for (int i = 0; i < bytesPerDevice; ++i, a = nextLaneAddress(s, a)) ++hits.at(a);
      }
      EXPECT_EQ(hits, std::vector<int>(64, 1));
    }
  }
}

}  // namespace
}  // namespace kt7
