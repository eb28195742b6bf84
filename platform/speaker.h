#pragma once
// The PC speaker: one tone (850 Hz on the PC), on or off.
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

}  // namespace kt7::platform
