#pragma once
// A test platform whose virtual clock lets an idle poll cost half a millisecond instead of a
// pass of the PC's loop: the time-outs the fuzzers provoke on every input then take a few
// hundred polls instead of a few hundred thousand. Busy polls cost what they always do.
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "testing/recording_speaker.h"
#include "testing/scripted_input.h"

namespace kt7::fuzz {

class CoarseClock final : public platform::Clock {
 public:
  std::int64_t now() override { return now_; }
  void poll(bool idle) override {
    now_ += idle ? 500'000 : platform::kVirtualPollNs;
    if (idle) runIdleHooks();
  }
  void waitUntil(std::int64_t deadline) override {
    if (deadline > now_) now_ = deadline;
    runIdleHooks();
  }
  // Every idle pass is made, at its coarse cost: no jumps.
  std::int64_t skipIdlePasses(std::int64_t, std::int64_t, std::int64_t) override { return 0; }
  bool isVirtual() const override { return true; }

 private:
  std::int64_t now_ = 0;
};

struct CoarsePc {
  CoarseClock clock;
  platform::ScriptedInput keys{clock};
  platform::Console console{keys};
  platform::RecordingSpeaker speaker{clock};
  std::ostringstream out;
  std::ostringstream err;
  platform::Pc pc{clock,
                  console,
                  speaker,
                  out,
                  err,
                  [](const std::string&) { return std::optional<std::string>(); },
                  [](const std::string&, std::string& error) {
                    error = "no serial devices here";
                    return std::unique_ptr<platform::SerialLine>();
                  }};
};

}  // namespace kt7::fuzz
