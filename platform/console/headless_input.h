#pragma once
// The console backend of a run without a terminal: nothing is drawn and no key can ever come.
#include "platform/console/console.h"

namespace kt7::platform {

class HeadlessInput final : public ConsoleBackend {
 public:
  void pump(Console&) override {}
  void wait(Console&) override;
  bool canGiveKeys() const override { return false; }
};

}  // namespace kt7::platform
