#include "app/operations.h"

#include "catalogue/rom_type_menu.h"
#include "catalogue/status_panel.h"
#include "link/speed.h"

namespace kt7 {

const Operations& programOperations() {
  static const Operations operations = [] {
    Operations o;
    o.refreshStatusPanel = &refreshStatusPanel;
    o.selectRomType = &selectRomType;
    o.selectSpeed = &selectSpeed;
    return o;
  }();
  return operations;
}

}  // namespace kt7
