#pragma once
// The simulated programmer's firmware: it assembles command lines from the bytes it receives,
// answers them on its FirmwareLine, switches speeds, sends the speed test pattern and takes
// device-side program images. Time comes in with every call, so the same firmware serves the
// wire's time model and a pseudo-terminal in real time.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol_words.h"
#include "sim/chip.h"
#include "sim/firmware_erase.h"
#include "sim/firmware_line.h"
#include "sim/options.h"
#include "sim/sim_log.h"

namespace kt7::sim {

inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// The programmer waits this long after switching for a speed test before it sends the pattern,
// so that the PC, which changes its own speed about 11 ms after the command, is ready.
inline constexpr std::int64_t kPatternDelayNs = 30'000'000;
// Clear-to-send drops for this many character times after each image byte while the
// programmer stores it.
inline constexpr int kUploadPauseFrames = 2;

class Firmware {
 public:
  // Powers up at `at`: 9,600 bits per second, carrier and clear-to-send as the options say.
  Firmware(const SimOptions& options, Chip& chip, FirmwareLine& line, std::int64_t at);
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;
  // Another chip is in the socket: the faults counted per chip (the block sums of sumbad=,
  // sumn=, sumf=, sumstray=) count from its first command.
  void newChip() { sumCommands_ = 0; }

  // One byte from the PC, complete at `at`.
  void receive(std::uint8_t byte, std::int64_t at);
  // A break condition on the line from the PC, detected at `at`.
  void lineBreak(std::int64_t at);
  // The PC's DTR and RTS as they are from `at` on (both off at power-up).
  void modemLines(bool dtr, bool rts, std::int64_t at);
  // When the next timed action is due; kNever when none is.
  std::int64_t nextTimer() const { return nextTimer_; }
  // Runs every timed action due at or before `upTo`, each at its own time.
  void runTimers(std::int64_t upTo);

  const SimLog& log() const { return log_; }
  std::uint16_t divisor() const { return divisor_; }
  bool blockMode() const { return blockMode_; }
  int blockLength() const { return blockLength_; }
  bool carrier() const { return carrier_; }
  bool clearToSend() const { return cts_; }
  // The parameter code of the last accepted set-up; empty before the first one.
  const std::string& parameterCode() const { return parameterCode_; }
  // The three verify-voltage letters in force: the set-up code's, or the last accepted "P".
  const std::string& verifyLetters() const { return verifyLetters_; }
  // The time the chip has spent on work of its own since power-up (block sums, blank checks,
  // erase and protection steps), as the options set it: what a benchmark measures against.
  std::int64_t chipWorkNs() const { return chipWorkNs_; }

 private:
  enum class Mode {
    kCommand,   // assembling command lines
    kUpload,    // taking the bytes of a program image
    kDraining,  // after a refused upload: bytes still on their way are dropped
    kData,      // taking the data bytes of a write or verify
    kBlocks,    // a block-mode read: single letters steer it
  };
  struct Timer {
    std::int64_t at;
    std::uint64_t order;
    std::function<void(std::int64_t)> action;
  };
  using Handler = void (Firmware::*)(std::string_view line, std::int64_t at);

  void handleLine(std::int64_t at);
  void onGreeting(std::string_view line, std::int64_t at);
  void onAt(std::string_view line, std::int64_t at);
  void onSpeed(std::string_view line, std::int64_t at);
  void onSetUp(std::string_view line, std::int64_t at);
  void onId(std::string_view line, std::int64_t at);
  void onVerifyVoltage(std::string_view line, std::int64_t at);
  void onUploadHeader(std::string_view line, std::int64_t at);
  void onUploadByte(std::uint8_t byte, std::int64_t at);
  void refuseUpload(const std::string& reason, std::int64_t at);
  void endDrain(std::int64_t at);
  void sendPattern(std::int64_t at);

  // Sends `text` and a carriage return; returns when it will have gone out.
  std::int64_t reply(std::string_view text, std::int64_t at);
  void refusal(std::int64_t at) { reply(std::string(1, protocol::kRefused), at); }
  // Echoes an accepted line; a line the options refuse gets a wrong echo and false.
  bool accept(std::string_view line, std::int64_t at);
  void setSpeed(std::uint16_t divisor, std::int64_t at);
  void setClearToSend(bool on, std::int64_t at);
  void setCarrier(bool on, std::int64_t at);
  std::int64_t frameTime() const;

  // ---- The data commands (firmware_data.cpp) ----
  void onData(std::string_view line, std::int64_t at);      // "W", "V"
  void onBlockSum(std::string_view line, std::int64_t at);  // "s"
  void onRead(std::string_view line, std::int64_t at);      // "R"
  void onGoAhead(std::string_view line, std::int64_t at);   // "Y" after an echoed "R"
  void onDataByte(std::uint8_t byte, std::int64_t at);
  void programNext(std::int64_t at);
  void finishData(std::int64_t at);
  void failData(char letter, std::uint32_t address, std::uint8_t wanted, std::uint8_t found,
                std::int64_t at);
  // The transfer ends with this line (its letter first) and the bytes still coming are dropped.
  void failLine(std::string_view text, std::int64_t at);
  void busyLetter(std::int64_t at);
  void onBlockLetter(std::uint8_t byte, std::int64_t at);
  void sendBlock(std::int64_t at);
  void streamChunk(std::uint64_t generation, std::int64_t at);
  void stopRead();
  void resetData();

  void schedule(std::int64_t at, std::function<void(std::int64_t)> action);
  void cancelTimers();
  void event(SimEventKind kind, std::int64_t at, long value = 0, std::string line = {});

  const SimOptions& options_;
  Chip& chip_;
  FirmwareLine& line_;
  SimLog log_;

  Mode mode_ = Mode::kCommand;
  std::string lineBuffer_;
  bool silent_;
  std::uint16_t divisor_;
  bool carrier_ = true;
  bool cts_ = true;
  bool ctsPaused_ = false;
  std::int64_t ctsPausedUntil_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
  bool blockMode_ = false;
  int blockLength_ = 256;
  int greetings_ = 0;
  int fastTests_ = 0;  // speed tests run at 115,200 bits per second
  long bytesReceived_ = 0;
  std::string parameterCode_;
  std::string verifyLetters_;

  // The upload in progress.
  UploadRecord upload_;
  std::uint32_t uploadExpected_ = 0;
  std::int64_t drainUntil_ = 0;

  // ---- The data commands in progress ----
  struct Transfer {
    char op = 0;  // protocol::kWrite or protocol::kVerify
    std::uint32_t next = 0, end = 0;
    std::uint32_t done = 0;  // data bytes taken
    std::vector<std::uint8_t> pending;
    bool programming = false;
    std::int64_t ctsHeldUntil = 0;
    long busyLetters = 0;
  } transfer_;
  struct ReadState {
    bool awaitingGoAhead = false;
    bool active = false;
    std::uint32_t start = 0, end = 0;
    std::uint32_t next = 0;        // the next chip address to send
    std::uint32_t blockStart = 0;  // block mode: the first address of the current block
    std::uint32_t blockEnd = 0;    // block mode: its last address
    long blockNumber = 0;          // block mode: 1 for the first block of the read
    long blockSendings = 0;        // how often the current block has been due
    std::uint32_t sent = 0;        // bytes of the read sent so far
    bool paused = false;           // waiting for RTS
    std::uint64_t generation = 0;  // a newer start makes older chunk timers stale
  } read_;
  long sumCommands_ = 0;
  std::int64_t chipWorkNs_ = 0;
  long readCommands_ = 0;
  long readBytes_ = 0;  // bytes of reads sent since power-up
  long goAheads_ = 0;   // "g" letters of block reads since power-up
  long drained_ = 0;    // bytes dropped since the last early answer

  std::vector<Timer> timers_;
  std::uint64_t timerOrder_ = 0;
  std::int64_t nextTimer_ = kNever;

  // Blank check, erase and sector protection (firmware_erase.cpp).
  friend struct EraseCommands;
  // True when the line was one of them (or the blank check's go-ahead) and has been answered.
  bool handleEraseCommand(std::string_view line, std::int64_t at);
  // True when the options answer the greeting just counted otherwise (NAK or nothing).
  bool greetingFault(std::int64_t at);
  EraseState erase_;
};

}  // namespace kt7::sim
