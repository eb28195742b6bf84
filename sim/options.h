#pragma once
// The simulated programmer's options: one string such as "fw=40,chip=AM29F002BT,ber=1e-6",
// the same on the command line, in the environment and in tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol_words.h"

namespace kt7::sim {

// The five line speeds of the programmer, as bits per second; a bit set per speed in SpeedSet.
inline constexpr std::uint32_t kSimSpeeds[] = {9600, 19200, 38400, 57600, 115200};
using SpeedSet = std::uint8_t;

// A greeting answered wrongly: the `greeting`-th ENQ line since power-up (counted from 1).
struct GreetingFault {
  int greeting;
  bool nak;  // NAK instead of ACK; false: no answer at all
};

// One weak bit of weak=: the chance it reads its true value; nullopt: weakp=.
struct WeakBit {
  std::uint32_t address = 0;
  int bit = 0;
  std::optional<double> trueChance;
};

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
  std::optional<int> idShort;                // idshort=K: the ID reply cut to K digits
  int patternErrors = 0;                     // patternerr=K
  std::optional<int> patternCut;             // patterncut=N
  SpeedSet patternHigh = 0;                  // patternhigh=BPS (repeatable)
  SpeedSet patternNone = 0;                  // patternnone=BPS (repeatable)
  bool ctsLow = false;                       // cts=low
  std::optional<int> uploadFail;             // uploadfail=K
  std::optional<std::string> silentFrom;     // silentfrom=CMD
  std::optional<long> carrierLostAt;         // carrierlost=N
  std::optional<long> hangUpAt;              // hangup=N

  // Blank check, erase and sector protection.
  std::int64_t blankNsPerByte = 100;          // blanktime=NS
  std::int64_t eraseStepMs = 50;              // erasetime=MS
  std::int64_t protectStepMs = 10;            // protecttime=MS
  std::vector<GreetingFault> greetingFaults;  // enq=K:nak|none (repeatable)
  std::optional<int> strayEvent;              // straye=K
  bool cutBlank = false;                      // cutend=blank
  bool cutErase = false;                      // cutend=erase
  bool cutProtect = false;                    // cutend=protect
  bool noErase = false;                       // noerase
  char protectFail = 0;                       // protectfail=F|N
  // The data commands: write, verify, block sums, read.
  std::int64_t programNs = 20'000;         // prog=US: programming time per byte
  std::int64_t sumNsPerByte = 250;         // sumns=NS: time per byte of a block sum
  char goAhead = protocol::kWriteGoAhead;  // goahead=stx|y|none|other: STX, "Y", 0, "?"
  long busyEvery = 2048;                   // busy=N: a busy letter after every N data bytes
  std::optional<long> busyStray;           // busystray=K: the K-th busy letter is a stray byte
  char finalLetter = protocol::kDoneT;     // final=T|G
  char blankLetter = protocol::kDoneT;     // blankfinal=T|G: the verdict of a blank range
  bool finalCut = false;                   // finalcut: the final line stops after its letter
  bool noFinal = false;                    // nofinal: no final letter after all data
  std::optional<long> failAt;              // failat=K: data byte K (from 0) fails
  std::optional<long> drainBytes;          // drainbytes=N: a failure drains only N bytes in flight
  char failLetter = protocol::kFailedN;    // failletter=F|N
  // verifyfail=ADDR[:VALUE], once per cell: a cell that takes its write but then reads VALUE
  // (else the byte written with its lowest bit turned over), so that the verify fails.
  struct VerifyFail {
    std::uint32_t address = 0;
    std::optional<std::uint8_t> value;
  };
  std::vector<VerifyFail> verifyFail;
  std::optional<long> sumBad;     // sumbad=K: the K-th block sum is spoiled
  std::optional<long> sumN;       // sumn=K: the K-th block is answered "N"
  std::optional<long> sumF;       // sumf=K: the K-th block is answered "F"
  std::string readEcho;           // recho=empty|partial|retry
  std::optional<long> blockHold;  // blockhold=K[:M]: block K withheld M times
  long blockHoldTimes = 1;
  std::optional<long> blockError;  // blockerr=K[:M]: block K line-errored M times
  long blockErrorTimes = 1;
  std::optional<long> blockRotate;  // blockrotate=K[:R]: block K comes rotated by R bytes
  long blockRotateBy = 8;
  std::optional<long> readStall;    // readstall=N: a read stalls after N bytes
  std::int64_t ctsHoldNs = 0;       // ctshold=MS: CTS low that long after a go-ahead
  std::optional<long> readPauseAt;  // readpause=K:MS: the reads' K-th byte (from power-up) and
  std::int64_t readPauseNs = 0;     //   those after it reach the PC MS late
  bool readPauseStops = false;      // readstop=K:MS: the programmer stopped, its input held too
  std::optional<long> sumStray;     // sumstray=K: a stray byte in place of the K-th sum's letter
  std::vector<long> readBad;        // readbad=K (repeatable): the reads' K-th byte one bit off
  std::vector<long> readInsert;     // readinsert=K (repeatable): a byte more before the K-th
  long readTail = 0;                // readtail=N: N bytes more after a read's last byte
  std::optional<long> goAheadLost;  // glost=K: the K-th "g" of block reads is lost on its way
  // The line's faults towards the programmer, and the PC's transmitter.
  double pcBitErrorRate = 0;  // pcber=RATE
  double pcDropRate = 0;      // pcdrop=RATE
  std::int64_t gapNs = 0;     // gaps=MS: the bytes of a read handed over in groups, MS apart
  std::optional<std::string> transmitterStallFrom;  // txstall=CMD
  // Weak cells of the chip: bits that read their true value only with a probability, in every
  // reading the programmer makes (its sums as well as the bytes it sends).
  std::vector<WeakBit> weakBits;  // weak=ADDR:BIT[:P] (repeatable)
  long weakCount = 0;             // weakbits=N: N weak bits at places chosen by the seed
  double weakRate = 0;            // weakrate=RATE: each bit of the chip weak with this chance
  double weakTrue = 0.9;          // weakp=P: the chance a weak bit reads true (default 0.9)
  // A station's chips, one per insert: inserts=DIR (the N-th file of DIR in name order, blank
  // beyond them) or inserts=blank, and faults of chip N alone (at=N/OPTION, repeatable).
  std::string inserts;
  std::vector<std::pair<int, std::string>> chipFaults;
};

// Parses `text` over the defaults in `options`. False with `error` naming the first option that
// is unknown or has a bad value.
bool parseSimOptions(std::string_view text, SimOptions& options, std::string& error);

// The help text: every option with what it does, one per line.
std::string simOptionsUsage();

// The bit of SpeedSet for a speed in bits per second; 0 for any other number.
SpeedSet speedBit(std::uint32_t bitsPerSecond);

}  // namespace kt7::sim
