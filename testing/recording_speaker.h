#pragma once
// The test backend of the speaker: when the tone went on and off, in the clock's time.
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace kt7::platform {

class RecordingSpeaker final : public Speaker {
 public:
  struct Change {
    std::int64_t at;
    bool on;
  };
  explicit RecordingSpeaker(Clock& clock) : clock_(clock) {}
  void tone(bool on) override { changes.push_back({clock_.now(), on}); }
  std::vector<Change> changes;

 private:
  Clock& clock_;
};

}  // namespace kt7::platform
