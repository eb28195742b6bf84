#pragma once
// The built kt7 on a pseudo-terminal of 80 x 25 against the simulated programmer, with a
// temporary directory of its own as TMP, and the first steps every end-to-end story shares.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/pty_screen.h"
#include "harness/temp_dir.h"

namespace kt7::e2e {

// A temporary directory of the test's own, for the spill file; gone afterwards.
using test::TempDir;

inline std::vector<std::string> kt7Environment(const TempDir& tmp) {
  return {"KT7_BEEP=off", "TMP=" + tmp.path};
}

inline std::unique_ptr<PtyScreen> startKt7(const TempDir& tmp, std::vector<std::string> args = {},
                                           bool kitty = false) {
  std::vector<std::string> argv = {KT7_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return PtyScreen::start(argv, {.kitty = kitty, .env = kt7Environment(tmp)});
}

// Past the banner: any key ends it, and an unlisted one does nothing in the main loop.
inline void passBanner(PtyScreen& pty) {
  ASSERT_TRUE(pty.waitForText(16, 5, " KT-7 Control Program for IBM-PC/AT Ver.4.22 "))
      << pty.dump();
  pty.send("x");
  ASSERT_TRUE(pty.waitForText(16, 5, "\u2500\u2500\u2500")) << pty.dump();
}

}  // namespace kt7::e2e
