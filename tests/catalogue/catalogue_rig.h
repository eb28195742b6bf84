#pragma once
// The whole program instance wired to a simulated programmer (as SimRig, tests/link/sim_rig.h),
// for the catalogue and the layers above the link: the status panel is shown again whenever the
// link asks for it, as start-up has it.
#include <string_view>

#include "catalogue/device_catalogue.h"
#include "core/kt7.h"
#include "link/sim_rig.h"

namespace kt7::test {

class CatalogueRig : public SimRigOn<Kt7> {
 public:
  explicit CatalogueRig(std::string_view options = "");

  AppState& state() { return kt.state; }
};

// The first catalogue record of a part name (a test failure when there is none).
const DeviceRecord& recordNamed(const char* name);

}  // namespace kt7::test
