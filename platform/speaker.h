#pragma once
// The PC speaker: one tone (850 Hz on the PC), on or off.
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace kt7::platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void tone(bool on) = 0;
};

class SilentSpeaker final : public Speaker {
 public:
  void tone(bool) override {}
};

// Records when the tone went on and off, for tests.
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
