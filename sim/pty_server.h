#pragma once
// The simulated programmer's firmware on a pseudo-terminal, in real time, so that the program's
// termios backend can talk to it end to end. Speeds and modem lines do not exist on a
// pseudo-terminal: speed changes are accepted and ignored, and the other side sees carrier and
// clear-to-send always on.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/real_clock.h"
#include "sim/chip.h"
#include "sim/firmware.h"
#include "sim/firmware_line.h"
#include "sim/line_faults.h"
#include "sim/options.h"

namespace kt7::sim {

class PtyServer final : public FirmwareLine {
 public:
  // Opens a pseudo-terminal pair and powers the programmer up. nullptr and `error` set when the
  // options, the chip or the pseudo-terminal are refused.
  static std::unique_ptr<PtyServer> open(const SimOptions& options, const ChipLookup& lookup,
                                         std::string& error);
  ~PtyServer() override;
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // The device the program opens, e.g. /dev/pts/5.
  const std::string& slavePath() const { return slavePath_; }
  // Serves until the program has opened the device and closed it again, or until `stop` is set.
  void serve(const std::atomic<bool>& stop);
  const SimLog& log() const { return firmware_->log(); }
  const Chip& chip() const { return chip_; }
  // Writes the chip to out=FILE, if the options name one.
  bool saveChip(std::string& error) const;

  std::int64_t send(const std::uint8_t* bytes, std::size_t count, std::int64_t at) override;
  void flushOutput(std::int64_t) override {}
  void setSpeed(std::uint16_t, std::int64_t) override {}
  void setClearToSend(bool, std::int64_t) override {}
  void setCarrier(bool, std::int64_t) override {}

 private:
  PtyServer(const SimOptions& options, Chip chip, int master, int slave, std::string path);
  void flushPending();

  SimOptions options_;
  Chip chip_;
  int master_;
  int slave_;  // held open until the program has the device, so that its closing can be seen
  std::string slavePath_;
  platform::RealClock clock_;
  LineFaults faults_;
  std::vector<std::uint8_t> pending_;  // bytes the pseudo-terminal could not take yet
  std::unique_ptr<Firmware> firmware_;
};

}  // namespace kt7::sim
