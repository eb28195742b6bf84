#include "link/open_wait.h"

#include <gtest/gtest.h>

#include "link/link_fixture.h"

namespace kt7::test {
namespace {

using OpenWaitOnALine = OnFakeLine;

// A hang-up ends an open wait at the first pass after it, with or without a key source, not at
// the wait's next look at the keys and the carrier (20 ms apart with keys, 100 ms without).
TEST_F(OpenWaitOnALine, EndsAtTheHangUpNotAtItsNextLook) {
  for (bool keys : {false, true}) {
    SCOPED_TRACE(keys ? "keys can come" : "no key can come");
    if (keys) pc.keys.type("a");
    OpenWait wait;
    beginOpenWait(kt, wait);
    // The first pass looks, and finds the line there.
    EXPECT_FALSE(openWaitEnds(kt, wait));
    pc.clock.advance(5'000'000);
    EXPECT_FALSE(openWaitEnds(kt, wait));
    line->hangsUpAt = pc.clock.now() + 1'000'000;
    pc.clock.advance(1'000'000);
    EXPECT_TRUE(openWaitEnds(kt, wait));
    line->hangsUpAt.reset();
  }
}

}  // namespace
}  // namespace kt7::test
