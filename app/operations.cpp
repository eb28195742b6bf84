#include "app/operations.h"

#include "catalogue/status_panel.h"

namespace kt7 {

const Operations& programOperations() {
  static const Operations operations = [] {
    Operations o;
    o.refreshStatusPanel = &refreshStatusPanel;
    return o;
  }();
  return operations;
}

}  // namespace kt7
