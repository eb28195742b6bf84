#pragma once
// The simulated programmer's options: one string such as "fw=40,chip=AM29F002BT,ber=1e-6",
// the same on the command line, in the environment and in tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt7::sim {

// The five line speeds of the programmer, as bits per second; a bit set per speed in SpeedSet.
inline constexpr std::uint32_t kSimSpeeds[] = {9600, 19200, 38400, 57600, 115200};
using SpeedSet = std::uint8_t;

struct SimOptions {
  int firmwareVersion = 40;   // fw=N; 0: "@v" goes unanswered
  bool noCarrier = false;     // nocarrier
  bool silent = false;        // silent
  bool noAck = false;         // noack
  int ackFrom = 1;            // ackfrom=N: the N-th greeting is the first one answered
  bool noBlock = false;       // noblock
  double bitErrorRate = 0;    // ber=RATE, per bit of every byte sent to the PC
  double dropRate = 0;        // drop=RATE, per byte sent to the PC
  std::uint64_t seed = 1;     // seed=N
  bool virtualClock = false;  // clock=virtual|real, read by whoever chooses the clock
  std::string chip;           // chip=NAME; empty: the default part
  std::string inFile;         // in=FILE
  std::string outFile;        // out=FILE
  std::vector<std::string> refusedPrefixes;  // refuse=PREFIX (repeatable)
  bool refuseUpload = false;                 // refuse=upload
  std::optional<std::string> idDigits;       // id=MMDDDD
  int patternErrors = 0;                     // patternerr=K
  std::optional<int> patternCut;             // patterncut=N
  SpeedSet patternHigh = 0;                  // patternhigh=BPS (repeatable)
  SpeedSet patternNone = 0;                  // patternnone=BPS (repeatable)
  bool ctsLow = false;                       // cts=low
  std::optional<int> uploadFail;             // uploadfail=K
  std::optional<std::string> silentFrom;     // silentfrom=CMD
  std::optional<long> carrierLostAt;         // carrierlost=N

  // The line's faults towards the programmer, and the PC's transmitter.
  double pcBitErrorRate = 0;                        // pcber=RATE
  double pcDropRate = 0;                            // pcdrop=RATE
  std::optional<std::string> transmitterStallFrom;  // txstall=CMD
};

// Parses `text` over the defaults in `options`. False with `error` naming the first option that
// is unknown or has a bad value.
bool parseSimOptions(std::string_view text, SimOptions& options, std::string& error);

// The help text: every option with what it does, one per line.
std::string simOptionsUsage();

// The bit of SpeedSet for a speed in bits per second; 0 for any other number.
SpeedSet speedBit(std::uint32_t bitsPerSecond);

}  // namespace kt7::sim
