// A programmer that answers in the middle of a write stops the stream: the built kt7, headless,
// against kt7-sim on a pseudo-terminal in real time. Once kt7 has read the answer it sends no
// further data byte, and drops what it had queued; only what had already reached the line may
// still follow the answer, and kt7-sim counts those bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/headless_kt7.h"
#include "e2e/image_bytes.h"
#include "e2e/kt7_on_terminal.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using std::chrono::milliseconds;

// The bytes a line without modem lines may have handed to the far end before the answer could
// reach kt7: its queue of 128, and what the line carries while the answer's own characters go
// and while kt7-sim hands them over as a USB adapter does (a group of up to 64 bytes or 6 ms,
// some 70 characters at 115,200 bits per second), some 220 in all here. The limit is far above
// that, for a loaded machine where kt7-sim hands the answer over late; a kt7 that went on sending
// after it had read the answer would pass it with the rest of the 32 KiB. (The tight bound is
// held in virtual time: WriteEngine.AnEarlyAnswerStopsTheData.)
constexpr long kAfterAnswerBound = 128 + 1024;

TEST(EarlyAnswer, StopsTheDataWithinTheQueue) {
  for (const char* letter : {"F", "N"}) {
    SCOPED_TRACE(letter);
    TempDir tmp;
    const std::vector<char> bytes = randomBytes(0x8000, 5);
    const std::string imageFile = tmp.path + "/image.bin";
    std::ofstream(imageFile, std::ios::binary).write(bytes.data(), std::ssize(bytes));
    test::SimProcess sim({"chip=D27C256", "failat=3000", std::string("failletter=") + letter},
                         true);
    ASSERT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
    HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()}, {"T=D27C256", "L=" + imageFile, "W", "Q"});
    const std::optional<std::string> count = sim.waitForLine("# ", milliseconds(120'000));
    std::optional<int> code = kt7.waitForExit(milliseconds(60'000));
    ASSERT_TRUE(code) << "the run did not end: " << kt7.err();
    EXPECT_EQ(*code, 3) << kt7.err();
    ASSERT_TRUE(count) << "no early answer was counted";
    const long after = std::stol(count->substr(2));
    EXPECT_LE(after, kAfterAnswerBound) << *count;
    std::printf("[ early  ] %s: %ld data bytes after the answer\n", letter, after);
  }
}

}  // namespace
}  // namespace kt7::e2e
