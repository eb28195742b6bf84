// The engines' waits jump over idle passes in virtual time: the same operations pass by pass
// take exactly the same virtual time and leave the same results, with far fewer polls.
#include <gtest/gtest.h>

#include "harness/rig.h"

namespace kt7::test {
namespace {

struct RunOutcome {
  int exitCode = -1;
  std::int64_t endedAt = 0;
  std::int64_t polls = 0;
  std::vector<std::string> commands;
  std::uint16_t checkSum = 0;
};

RunOutcome runBatch(const std::string& sim, const std::vector<std::string>& words, bool jumps) {
  Rig rig(sim);
  rig.pc.clock.setJumps(jumps);
  RunOutcome out;
  out.exitCode = rig.run(words).exitCode;
  out.endedAt = rig.pc.clock.now();
  out.polls = rig.pc.clock.polls();
  out.commands = rig.commands();
  out.checkSum = rig.kt().link.CheckSum;
  return out;
}

TEST(EngineJumps, OperationsKeepTheirVirtualTime) {
  struct Case {
    const char* name;
    const char* sim;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"write, data verify, stream read",
       "fw=39,chip=D27C256",
       {"T=D27C256", "W=0,1FFF,0", "V=0,1FFF,0", "R=0,1FFF,0", "Q"}},
      {"block sums", "fw=40,chip=D27C256", {"T=D27C256", "V=0,7FFF,0", "Q"}},
      {"blank check", "chip=AT49F020", {"T=AT49F020", "B=0,3FFF", "Q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutcome stepped = runBatch(c.sim, c.words, false);
    RunOutcome jumped = runBatch(c.sim, c.words, true);
    EXPECT_EQ(jumped.exitCode, 0);
    EXPECT_EQ(jumped.exitCode, stepped.exitCode);
    EXPECT_EQ(jumped.endedAt, stepped.endedAt);
    EXPECT_EQ(jumped.commands, stepped.commands);
    EXPECT_EQ(jumped.checkSum, stepped.checkSum);
    EXPECT_LT(jumped.polls * 4, stepped.polls);
  }
}

}  // namespace
}  // namespace kt7::test
