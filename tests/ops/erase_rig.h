#pragma once
// What the blank check, erase and protection tests share: devices set up from a code of their
// own, and the states the progress bar goes through while an engine runs.
#include <string>
#include <vector>

#include "ops/ops_rig.h"

namespace kt7::test {

// Row 11 from column 3 to 42 as the operator sees it: '#' for a bar cell, '.' for none.
std::string barRow(const OpsRig& rig);
// The bar with the cells of columns `from` to `to` drawn.
std::string barOf(int from, int to);
inline std::string emptyBar() {
  return std::string(40, '.');
}

// Each state of the bar while it is watched, once and in order.
class BarHistory {
 public:
  explicit BarHistory(OpsRig& rig);
  // Watches the bar while `run` runs, and once more when it has returned.
  int watch(const std::function<int()>& run);
  const std::vector<std::string>& states() const { return states_; }

 private:
  void record();
  OpsRig& rig_;
  bool watching_ = false;
  std::vector<std::string> states_;
};

// Sets the programmer up for `code` and makes it the selected device, as a catalogue record
// with that code would.
void selectCode(Kt7& kt, const char* name, const char* code);

// The command lines of the erase and protection operations: "E", "%", "&".
std::vector<std::string> chipOperations(OpsRig& rig);

}  // namespace kt7::test
