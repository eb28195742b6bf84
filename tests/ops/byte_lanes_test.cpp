// The lanes the engines walk: where each device byte of an operation lies in the buffer's image
// of the target bus.
#include "ops/byte_lanes.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/device_state.h"

namespace kt7 {
namespace {

struct LaneCase {
  const char* name;
  int wordDevice;
  int busSize;
  int romNumber;
  std::int64_t bufferStart;
  std::vector<std::int64_t> addresses;  // of device bytes 0, 1, 2, ...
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

DeviceState busOf(int wordDevice, int busSize, int romNumber) {
  DeviceState s;
  s.WordDevice = static_cast<std::int16_t>(wordDevice);
  s.BusSize = static_cast<std::int16_t>(busSize);
  s.RomNumber = static_cast<std::int16_t>(romNumber);
  return s;
}

// The walk of a range of device bytes starts on its lane, steps along it and ends on the buffer
// address of the range's last byte.
TEST(ByteLanes, DeviceBytesLieOnTheirLane) {
  for (const LaneCase& c : kLanes) {
    SCOPED_TRACE(c.name);
    const DeviceState s = busOf(c.wordDevice, c.busSize, c.romNumber);
    const auto count = static_cast<std::int64_t>(c.addresses.size());
    // A range that does not start at 0 lies on the same lane from its buffer start.
    for (std::int64_t start : {0, 0x1000}) {
      const LaneWalk walk = laneWalk(s, start, start + count - 1, c.bufferStart);
      std::vector<std::int64_t> walked;
      for (std::int64_t a = walk.first; walked.size() < c.addresses.size();
           a = nextLaneAddress(walk, a))
        walked.push_back(a);
      EXPECT_EQ(walked, c.addresses);
      EXPECT_EQ(walk.last, c.addresses.back());
    }
  }
}

// All lanes of a bus together cover every buffer byte of the span exactly once.
TEST(ByteLanes, TheLanesOfABusShareTheBufferWithoutOverlap) {
  for (int word = 0; word <= 1; ++word) {
    for (int bus : {1, 2, 4}) {
      if (bus < word + 1) continue;
      SCOPED_TRACE(testing::Message() << "word " << word << " bus " << bus);
      std::vector<int> hits(64, 0);
      const int lanes = bus / (word + 1);
      const int bytesPerDevice = 64 / lanes;
      for (int rom = 0; rom < lanes; ++rom) {
        const LaneWalk walk = laneWalk(busOf(word, bus, rom), 0, bytesPerDevice - 1, 0);
        std::int64_t a = walk.first;
        for (int i = 0; i < bytesPerDevice; ++i, a = nextLaneAddress(walk, a)) ++hits.at(a);
      }
      EXPECT_EQ(hits, std::vector<int>(64, 1));
    }
  }
}

}  // namespace
}  // namespace kt7
