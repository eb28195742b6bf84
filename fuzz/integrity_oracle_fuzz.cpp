// The integrity oracle from seeds: an input picks a data operation, a chip and range, and a mix of
// the simulated programmer's faults, and the run must keep the first promise (a success that
// carries a check holds exactly the right bytes and their Check_Sum; one without a check says
// so; a failure is shown). An input is:
//   byte 0  the operation (modulo their number);
//   byte 1  the chip and range (modulo their number);
//   byte 2  the bit error rate's exponent: 0 none, else 10^-(9 - value % 6);
//   bytes 3.. pairs of a fault kind and a byte that places it (at most four pairs);
//   the last four bytes the seed.
// A broken promise aborts with its description, but for the one the sums cannot see: on a line
// with silent single-bit errors (bit errors, readbad=), wrong bytes that are all single-bit
// errors cancelling in the sums of a check that saw no trouble. That is the
// documented limit of 16-bit additive sums (README "Reads are checked"), not a fault of the
// program; the oracle test's fixed rows still allow not even that.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/integrity_oracle.h"

namespace {

using kt7::test::OracleChip;
using kt7::test::OracleFault;
using kt7::test::OracleOperation;
using kt7::test::OracleStep;

const OracleOperation kOperations[] = {
    {"write, then data verify", OracleStep::kWrite, OracleStep::kVerify, 40, true, false},
    {"write, then block-sum verify", OracleStep::kWrite, OracleStep::kSumVerify, 40, true, false},
    {"data verify", OracleStep::kVerify, OracleStep::kNone, 40, true, false},
    {"block-sum verify", OracleStep::kSumVerify, OracleStep::kNone, 40, true, false},
    {"stream read", OracleStep::kStreamRead, OracleStep::kNone, 40, true, true},
    {"block read", OracleStep::kBlockRead, OracleStep::kNone, 40, true, false},
    {"block read, unchecked", OracleStep::kBlockRead, OracleStep::kNone, 40, false, false},
    {"block read, firmware 39", OracleStep::kBlockRead, OracleStep::kNone, 39, true, false},
};

// Small ranges: a fuzzer's run must be quick.
const OracleChip kChips[] = {
    {"inside one window", "D27C256", 0x0123, 0x1ABC, 0x0123, 1, 0},
    {"across a window", "AM29F040", 0x0F837, 0x1080A, 0x0F837, 1, 0},
    {"word bus across a window", "AM29F040", 0x07C81, 0x0840A, 0x0F900, 2, 1},
};

std::string faultItem(std::uint8_t kind, std::uint8_t at) {
  const std::string k = std::to_string(1 + at * 37);
  switch (kind % 10) {
    case 0:
      return "readbad=" + k;
    case 1:
      return "readinsert=" + k;
    case 2:
      return "readtail=" + std::to_string(1 + at % 4);
    case 3:
      return "sumstray=" + std::to_string(1 + at % 12);
    case 4:
      return "sumbad=" + std::to_string(1 + at % 12);
    case 5:
      return "blockhold=" + std::to_string(1 + at % 30) + ":" + std::to_string(1 + at % 3);
    case 6:
      return "hangup=" + k;
    case 7:
      return "readpause=" + k + ":" + std::to_string(50 + at);
    case 8:
      return "failat=" + k;
    default:
      return "sumn=" + std::to_string(1 + at % 12);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  const OracleOperation& op = kOperations[data[0] % std::size(kOperations)];
  const OracleChip& chip = kChips[data[1] % std::size(kChips)];
  std::string options;
  if (data[2] != 0) {
    const char* rates[] = {"1e-9", "1e-8", "1e-7", "1e-6", "1e-5", "1e-4"};
    options = std::string("ber=") + rates[data[2] % 6];
  }
  bool silentFlips = data[2] != 0;
  const std::size_t pairsEnd = size - 4;
  for (std::size_t i = 3, n = 0; i + 1 < pairsEnd && n < 4; i += 2, ++n) {
    // Each option once: the simulator takes the last of a repeated one.
    const std::string item = faultItem(data[i], data[i + 1]);
    const std::string name = item.substr(0, item.find('='));
    if (options.find(name + "=") != std::string::npos) continue;
    options += (options.empty() ? "" : ",") + item;
    silentFlips = silentFlips || name == "readbad";
  }
  unsigned seed = 0;
  for (std::size_t i = pairsEnd; i < size; ++i) seed = seed << 8 | data[i];
  const OracleFault fault{"fuzzed", options.c_str(), 0};
  std::string why;
  const kt7::test::OracleTally tally = kt7::test::runOracleCase(op, chip, fault, seed, &why);
  const bool beyondTheSums = silentFlips && tally.wrong == tally.cancelling;
  if (tally.wrong != 0 && !beyondTheSums) {
    std::fprintf(stderr, "integrity oracle: %s / %s / %s, seed %u: %s\n", op.name, chip.name,
                 options.c_str(), seed, why.c_str());
    std::abort();
  }
  return 0;
}
