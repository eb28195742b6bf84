#include "platform/console/headless_input.h"

#include "platform/unwind.h"

namespace kt7::platform {

void HeadlessInput::wait(Console&) {
  throw InputExhausted{};
}

}  // namespace kt7::platform
