#pragma once
// The simulated programmer's firmware on a pseudo-terminal, in real time, so that the program's
// termios backend can talk to it end to end. It serves one program after another until it is
// ended: a program that closes the device and the next one that opens it each meet a freshly
// powered-up programmer (the chip in the socket keeps its contents), and the device stays ours
// meanwhile, so that its name is not handed to another terminal. Its bytes go out paced at the
// programmer's own line speed. A pseudo-terminal has no modem lines, no breaks and no line
// speeds: the options that need them are refused.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/time/real_clock.h"
#include "sim/chip.h"
#include "sim/firmware.h"
#include "sim/firmware_line.h"
#include "sim/frame.h"
#include "sim/line_faults.h"
#include "sim/options.h"

namespace kt7::sim {

// The first option in `options` that a pseudo-terminal cannot honour, with the reason, as a
// message; empty when there is none.
std::string ptyRefusal(const SimOptions& options);
// The options a pseudo-terminal cannot honour, by name, in the order they are checked (for the
// help of kt7-sim, so that it lists exactly what is refused).
std::vector<std::string> ptyRefusedOptions();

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
  // Serves one program after another until `stop` is set. Each time `inserts` grows, the next
  // chip of a station run goes into the socket (inserts= and at=), and the command log says
  // "insert N".
  void serve(const std::atomic<bool>& stop, const std::atomic<int>* inserts = nullptr);
  // Each command line the programmer receives from now on is written to `out` as it comes, one
  // per line, control characters as \xNN (for a script that waits for an operation to begin).
  void logCommandsTo(std::FILE* out) { commandLog_ = out; }
  // Carries breaks beside the pseudo-terminal, which has none: a datagram socket bound at
  // `path` (kt7 sends "1" when the break begins, "0" when it ends). False with `error` set when
  // the socket cannot be made; it is removed when the server goes.
  bool carryBreaksAt(const std::string& path, std::string& error);
  // What the programmer saw in each session that has ended, in order.
  const std::vector<SimLog>& sessions() const { return sessions_; }
  const Chip& chip() const { return chip_; }
  // Writes the chip to out=FILE, if the options name one.
  bool saveChip(std::string& error) const;
  // The first failure to write out=FILE after a session; empty when there was none.
  const std::string& saveError() const { return saveError_; }
  // The least time the pseudo-terminal itself takes to bring a byte to the program and from it,
  // measured when it is opened. The programmer's bytes go that much before they are complete on
  // the line (a character time at most), and the program's are taken as written that long
  // before they were read: the pseudo-terminal's own delay is no part of the line's.
  struct Crossing {
    std::int64_t toProgram = 0, fromProgram = 0;
  };
  const Crossing& crossing() const { return crossing_; }

  std::int64_t send(const std::uint8_t* bytes, std::size_t count, std::int64_t at) override;
  void flushOutput(std::int64_t at) override;
  void setSpeed(std::uint16_t divisor, std::int64_t) override { divisor_ = divisor; }
  void setClearToSend(bool, std::int64_t) override {}
  void setCarrier(bool, std::int64_t) override {}
  // No RTS to pause for: a block at a time.
  std::uint32_t streamChunk() const override { return 64; }
  void holdDelivery(std::int64_t from, std::int64_t ns, bool input) override;
  void handOverInGroups(std::int64_t ns) override { groupNs_ = ns; }

 private:
  int breakSocket_ = -1;  // carryBreaksAt's socket
  std::string breakPath_;
  // A datagram from the break socket: the bytes sent before it reach the programmer first.
  void takeBreak();
  struct Paced {
    std::int64_t start, due;  // its character time on the line; it goes out when complete
    std::uint8_t byte;
  };
  struct Arriving {
    std::int64_t at;  // when it has come over the line to the programmer
    std::uint8_t byte;
  };

  PtyServer(const SimOptions& options, Chip chip, int master, int watch, std::string path);
  void powerUp();
  void endSession();
  // Takes what the program has sent; false when no program has the device open.
  bool readInput();
  // Follows the opening and closing of the device; a session ends when its last holder closes.
  void followOpens();
  // Writes the bytes that are due by now, once their group is complete; false when the
  // pseudo-terminal is full.
  bool writeDue(std::int64_t now);
  // When the next group of bytes for the program is to be handed over; kNever when none is
  // queued.
  std::int64_t nextWriteAt() const;
  // How much before its bytes are complete a group is handed over.
  std::int64_t outLead() const;
  // Hands the firmware the bytes from the program that have arrived by now.
  void deliverArrived(std::int64_t now);

  SimOptions options_;
  const SimOptions powerUp_;  // the options as given, before any chip's own
  int inserted_ = 0;
  Chip chip_;
  int master_;
  int watch_;  // inotify on the device: each open and close of it by a program
  std::string slavePath_;
  int holders_ = 0;  // the program's descriptors open on the device
  platform::RealClock clock_;
  LineFaults faults_;
  std::uint16_t divisor_ = kPowerOnDivisor;
  std::deque<Paced> out_;
  std::int64_t outEnd_ = 0;
  std::deque<Arriving> in_;  // from the program, still on the line
  std::int64_t inEnd_ = 0;
  std::int64_t lateNs_ = 50'000;  // how much later than asked the waits end, on average
  Crossing crossing_;
  std::int64_t holdFrom_ = kNever, holdUntil_ = kNever;  // holdDelivery
  std::int64_t groupNs_ = 0;                             // handOverInGroups
  std::int64_t lastHandOver_ = 0;
  std::int64_t listenUntil_ = 0;  // the receiver is looked at without sleeping until then
  // When a byte complete on the line at `due` is handed over: later while a hold lasts, and at
  // the end of its group for the gaps= option.
  std::int64_t handOverTime(std::int64_t due);
  std::vector<SimLog> sessions_;
  std::string saveError_;
  std::unique_ptr<Firmware> firmware_;
  std::FILE* commandLog_ = nullptr;
  std::size_t eventsLogged_ = 0;  // of the firmware's log
  void logNewCommands();
};

}  // namespace kt7::sim
