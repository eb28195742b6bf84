#include "harness/rig.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/chip_lookup.h"

namespace kt7::test {

Rig::Rig(std::string simOptions) : simOptions_(std::move(simOptions)) {
  char pattern[] = "/tmp/kt7-test-XXXXXX";
  tmpDir_ = mkdtemp(pattern);
  pc.env["TMP"] = tmpDir_;
  std::string device = simOptions_.empty() ? "sim" : "sim:" + simOptions_;
  for (int port = 1; port <= 4; ++port) pc.env["KT7_COM" + std::to_string(port)] = device;
  pc.lines = [this](const std::string& name, std::string& error) {
    std::unique_ptr<platform::SerialLine> line;
    if (name != "sim" && !name.starts_with("sim:")) {
      error = name + ": not a simulated programmer";
      return line;
    }
    std::string lineOptions = name.size() > 4 ? name.substr(4) : "";
    // Every run of the program powers a new programmer up; the last one stays for the test.
    programmer_ =
        sim::SimulatedProgrammer::create(pc.clock, lineOptions, catalogueChipLookup(), error);
    if (programmer_) line = programmer_->line();
    return line;
  };
}

Rig::~Rig() {
  kt_.reset();
  programmer_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(tmpDir_, ignored);
}

RunResult Rig::run(std::vector<std::string> args) {
  kt_ = std::make_unique<Kt7>(pc.pc);
  kt_->args = std::move(args);
  kt_->options = options;
  kt_->hooks.commands = commandTable;
  return runProgram(*kt_);
}

RunResult Rig::runStation(const LaunchOptions& launch, StationLaunch& station) {
  kt_ = std::make_unique<Kt7>(pc.pc);
  station.setup.job = &station.job;
  if (!station.chipInserted)
    station.chipInserted = [this](Kt7& kt, int chip) {
      std::string error;
      if (!programmer_->insertChip(chip, error)) kt.pc.err << "kt7: " << error << '\n';
    };
  kt_->args = stationWords(launch, station);
  kt_->options = stationProgramOptions(launch, station);
  if (kt_->options.production.serial && kt_->options.production.serialFile.empty())
    kt_->options.production.serialFile = tmpDir_ + "/serial";
  kt_->hooks.commands = commandTable;
  return runProgram(*kt_, &station);
}

sim::SimulatedProgrammer& Rig::programmer() {
  return *programmer_;
}

std::vector<std::string> Rig::commands() {
  return programmer_ ? programmer_->log().commands() : std::vector<std::string>{};
}

std::vector<std::string> Rig::spillFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tmpDir_)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("$TMP")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kt7::test
