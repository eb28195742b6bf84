#pragma once
// How the selected device came to be chosen, beside its fields (DeviceState).
#include <string>

namespace kt7 {

enum class SelectedBy { kStart, kName, kMenu, kId };

struct DeviceSelection {
  // The record's parameter code, as the catalogue holds it (its address names the record).
  const char* parameterCode = nullptr;
  SelectedBy by = SelectedBy::kStart;
  std::string idRead;      // the six ID digits the programmer gave, normalised; empty: none read
  bool idChecked = false;  // the warning that it has no ID to check was given
};

}  // namespace kt7
