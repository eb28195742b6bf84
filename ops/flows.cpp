#include "ops/flows.h"

#include <cstdint>

#include "core/kt7.h"
#include "link/command_link.h"
#include "link/tick_counter.h"
#include "ops/blank_erase_protect_engines.h"
#include "ops/chip_step_run.h"
#include "ops/engines.h"
#include "ops/operation_screen.h"
#include "ops/range_entry.h"
#include "platform/console/attributes.h"
#include "platform/unwind.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using EngineFn = int (*)(Kt7&, std::int32_t, std::int32_t, std::int32_t);

struct Engine {
  ChipStepKind kind;
  EngineFn run;
};

// The verify the programmer's firmware offers, and the read its link mode calls for.
Engine verifyOfFirmware(const Kt7& kt) {
  return {ChipStepKind::kVerify, kt.link.FirmwareVersion >= 40 ? &sumVerifyEngine : &verifyEngine};
}
Engine readOfLink(const Kt7& kt) {
  return {ChipStepKind::kRead, kt.link.BlockModeOn ? &blockReadEngine : &readEngine};
}
constexpr Engine kWrite = {ChipStepKind::kWrite, &writeEngine};

int runEngine(Kt7& kt, Engine engine, std::int32_t s, std::int32_t e, std::int32_t b) {
  return runChipStep(kt, {engine.kind, s, e, b}, [&] { return engine.run(kt, s, e, b); });
}

// Title, range, the engines in order with a pause and a cleared scale between them.
int dataFlow(Kt7& kt, const char* title, std::initializer_list<Engine> engines) {
  drawOperationTitle(kt, title);
  std::int32_t s = 0, e = 0, b = 0;
  if (enterRange(kt, s, e, b) != 0) return -1;
  showCursor(kt, 0);
  int result = 0;
  bool first = true;
  for (Engine engine : engines) {
    if (!first) {
      waitTicks(kt, 1);
      clearWindow(kt, 10, 4, 14, 44, platform::kTextAttr);
    }
    first = false;
    if (runEngine(kt, engine, s, e, b) != 0) {
      result = -1;
      break;
    }
  }
  if (result == 0) beep(kt);
  pingProgrammer(kt);
  return result;
}

}  // namespace

int writeFlow(Kt7& kt) {
  return dataFlow(kt, " WRITE ", {kWrite});
}

int verifyFlow(Kt7& kt) {
  return dataFlow(kt, " VERIFY ", {verifyOfFirmware(kt)});
}

int readFlow(Kt7& kt) {
  return dataFlow(kt, " READ ", {readOfLink(kt)});
}

int blankWriteVerifyFlow(Kt7& kt) {
  // The blank check takes no buffer start.
  Engine blankCheck = {ChipStepKind::kBlankCheck,
                       [](Kt7& k, std::int32_t s, std::int32_t e, std::int32_t) {
                         return blankCheckEngine(k, s, e);
                       }};
  return dataFlow(kt, " BLANK_CHECK -> WRITE -> VERIFY ",
                  {blankCheck, kWrite, verifyOfFirmware(kt)});
}

int writeVerifyFlow(Kt7& kt) {
  return dataFlow(kt, " WRITE -> VERIFY ", {kWrite, verifyOfFirmware(kt)});
}

int readVerifyFlow(Kt7& kt) {
  return dataFlow(kt, " READ -> VERIFY ", {readOfLink(kt), verifyOfFirmware(kt)});
}

}  // namespace kt7
