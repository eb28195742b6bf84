#include "catalogue/catalogue_rig.h"

#include <gtest/gtest.h>

#include <cstring>

#include "catalogue/status_panel.h"

namespace kt7::test {

CatalogueRig::CatalogueRig(std::string_view options) : SimRigOn<Kt7>(options) {
  kt.linkHooks.refreshStatus = [this](LinkContext&) { refreshStatusPanel(kt); };
}

const DeviceRecord& recordNamed(const char* name) {
  for (int i = 0; i < kEndRecord; ++i)
    if (std::strcmp(catalogueRecord(i).partName, name) == 0) return catalogueRecord(i);
  ADD_FAILURE() << "no record " << name;
  return catalogueRecord(kEndRecord);
}
}  // namespace kt7::test
