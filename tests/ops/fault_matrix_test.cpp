// The fault matrix: every operation on the programmer against every fault the simulated
// programmer can inject. Each case must end within a bounded virtual time with the failure it
// should report (the result, the messages the operator is shown, the link back at 9,600 after a
// recovery), and must leave the chip unchanged outside what it wrote and the buffer unchanged
// outside what it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_setup.h"
#include "link/program_upload.h"
#include "link/speed.h"
#include "ops/blank_erase_protect_engines.h"
#include "ops/engines.h"
#include "ops/ops_rig.h"
#include "platform/unwind.h"
#include "screen/screen.h"
#include "testing/scripted_input.h"

namespace kt7::test {
namespace {

// The matrix's operator: answers every "Press any key." (and notes what the screen showed then),
// but is never at the keys for an Esc, so a wait that only Esc could end must end by the silence
// limit, as in a run with no key source.
class KeyWaitAnswerer final : public platform::ConsoleBackend {
 public:
  explicit KeyWaitAnswerer(platform::Clock& clock) : clock_(clock) {}
  void pump(platform::Console&) override {}
  void wait(platform::Console& console) override {
    // More key waits than any failure has: the program is going round in circles.
    if (screens.size() >= kMaxKeyWaits) throw platform::InputExhausted{};
    screens.push_back(console.dumpText());
    clock_.waitUntil(clock_.now() + 50'000'000);
    console.pushKey(keyCodeOf('x'));
  }
  bool canGiveKeys() const override { return false; }

  static constexpr std::size_t kMaxKeyWaits = 4;
  std::vector<std::string> screens;  // the screen at each key wait

 private:
  platform::Clock& clock_;
};

constexpr const char* kLinkError = "Comunication error occured!";
// After the error of a line that hung up: the box that says it is gone.
constexpr const char* kLineGone = "The line to the programmer is gone.";
constexpr std::int64_t kSilenceSeconds = 2;
// Longer than any case needs: the silence limit and the read's own limits are seconds.
constexpr std::int64_t kCaseLimitNs = 60'000'000'000;

// The range every data operation works on: 1 KiB from ROM address 0x100, at buffer 0x100 (two
// blocks of the sum verify on a 32 KiB device, sixteen of a block read).
constexpr std::int32_t kStart = 0x100, kEnd = 0x4FF;
constexpr std::int64_t kBufferSeen = 0x10000;

std::uint8_t otherPattern(std::int64_t a) {
  return static_cast<std::uint8_t>(opsPattern(a) ^ 0x5A);
}

// What an operation does over its range when it succeeds.
enum class Touches { Nothing, ChipRange, BufferRange, ChipErased };

struct Operation {
  const char* name;
  const char* options = "";  // the simulator's options the operation needs
  const char* part = "";     // the device selected before it ("": the default device)
  Touches touches = Touches::Nothing;
  std::int64_t first = kStart, last = kEnd;  // the ROM range it touches (the buffer's alike)
  // The chip as the operation finds it, given the range: blank inside, written outside, as a
  // copy of the buffer, or unlike it.
  enum class Chip { BlankInRange, AsBuffer, UnlikeBuffer } chip = Chip::AsBuffer;
  std::function<void(Kt7&)> setUp = [](Kt7&) {};
  std::function<int(Kt7&)> run;
  // Bytes the PC sends for the operation before "mid-way" (its command line included).
  long midway = 0;
};

bool inRange(const Operation& op, std::int64_t a) {
  return a >= op.first && a <= op.last;
}

void prepareChip(OpsRig& rig, const Operation& op) {
  sim::Chip& chip = rig.programmer().chip();
  for (std::uint32_t a = 0; a < chip.size(); ++a) {
    switch (op.chip) {
      case Operation::Chip::BlankInRange:
        // A write or erase outside the range would show.
        chip.write(a, inRange(op, a) ? 0xFF : otherPattern(a));
        break;
      case Operation::Chip::AsBuffer:
        chip.write(a, opsPattern(a));
        break;
      case Operation::Chip::UnlikeBuffer:
        chip.write(a, otherPattern(a));
        break;
    }
  }
}

const Operation kSetUp = {.name = "set-up",
                          .run = [](Kt7& kt) { return setUpDevice(kt, "25QM1312397Cnb19J000"); }};
const Operation kUpload = {.name = "upload",
                           .run = [](Kt7& kt) { return static_cast<int>(uploadProgram(kt, 0xB8)); },
                           // the header line and 100 bytes of the image
                           .midway = 10 + 100};
const Operation kWrite = {.name = "write",
                          .touches = Touches::ChipRange,
                          .chip = Operation::Chip::BlankInRange,
                          .run = [](Kt7& kt) { return writeEngine(kt, kStart, kEnd, kStart); },
                          .midway = 14 + 100};
const Operation kVerify = {.name = "data verify",
                           .options = "fw=39",
                           .run = [](Kt7& kt) { return verifyEngine(kt, kStart, kEnd, kStart); },
                           .midway = 14 + 100};
const Operation kSumVerify = {
    .name = "sum verify",
    .run = [](Kt7& kt) { return sumVerifyEngine(kt, kStart, kEnd, kStart); },
    .midway = 15};  // the first block's command
const Operation kStreamRead = {.name = "stream read",
                               .options = "noblock",
                               .touches = Touches::BufferRange,
                               .chip = Operation::Chip::UnlikeBuffer,
                               .run = [](Kt7& kt) { return readEngine(kt, kStart, kEnd, kStart); },
                               .midway = 14 + 1};  // the command and the go-ahead's "Y"

const Operation kBlockRead = {
    .name = "block read",
    .touches = Touches::BufferRange,
    .chip = Operation::Chip::UnlikeBuffer,
    .run = [](Kt7& kt) { return blockReadEngine(kt, kStart, kEnd, kStart); },
    .midway = 14 + 2 + 3};  // the command, "Y" and three blocks' "g"
// The reads as --no-read-check leaves them: the data as they came.
const Operation kStreamReadUnchecked = {
    .name = "stream read without the check",
    .options = "noblock",
    .touches = Touches::BufferRange,
    .chip = Operation::Chip::UnlikeBuffer,
    .setUp = [](Kt7& kt) { kt.options.readCheck = false; },
    .run = [](Kt7& kt) { return readEngine(kt, kStart, kEnd, kStart); }};
const Operation kBlockReadUnchecked = {
    .name = "block read without the check",
    .touches = Touches::BufferRange,
    .chip = Operation::Chip::UnlikeBuffer,
    .setUp = [](Kt7& kt) { kt.options.readCheck = false; },
    .run = [](Kt7& kt) { return blockReadEngine(kt, kStart, kEnd, kStart); }};
const Operation kNegotiation = {
    .name = "speed negotiation",
    // As a start-up whose programmer took block mode.
    .setUp = [](Kt7& kt) { kt.link.BlockModeOn = 1; },
    .run = [](Kt7& kt) { return static_cast<int>(negotiateSpeed(kt)); }};
// The verdict takes a second, so that the carrier can go while the program waits for it.
const Operation kBlankCheck = {.name = "blank check",
                               .options = "blanktime=1000000",
                               .chip = Operation::Chip::BlankInRange,
                               .run = [](Kt7& kt) { return blankCheckEngine(kt, kStart, kEnd); },
                               .midway = 14 + 2};  // the command and the go-ahead "Y"
const Operation kBlankCheckWritten = {.name = "blank check of a written chip", .run = [](Kt7& kt) {
                                        return blankCheckEngine(kt, kStart, kEnd);
                                      }};
// The whole of a 128 KiB flash device, one step of its erase a second.
const Operation kErase = {.name = "erase",
                          .options = "chip=AM29F010,erasetime=1000",
                          .part = "AM29F010",
                          .touches = Touches::ChipErased,
                          .first = 0,
                          .last = 0x1FFFF,
                          .run = [](Kt7& kt) { return eraseEngine(kt, 0, kt.device.DeviceEnd); },
                          .midway = 2 + 14};  // the greeting and the command
const Operation kEraseAnEprom = {
    .name = "erase of a device that does not erase",
    .run = [](Kt7& kt) { return eraseEngine(kt, 0, kt.device.DeviceEnd); }};
const Operation kProtect = {.name = "protect",
                            .options = "chip=MBM29F400T,protecttime=1000",
                            .part = "MBM29F400T",
                            .setUp = [](Kt7& kt) { kt.device.SectorProtectMode = 1; },
                            .run = [](Kt7& kt) { return protectEngine(kt, 0, 0xFF); },
                            .midway = 2 + 14};

// What one run of a case left behind.
struct Outcome {
  bool reached = false;  // the operation began: the fault did not strike before it
  int result = 99;       // 99: the operation never returned
  bool endedInTime = false;
  std::vector<std::string> keyWaits;
  std::vector<std::uint8_t> chipBefore, chipAfter, bufferBefore, bufferAfter;
  std::int32_t linkSpeed = 0;
  std::int16_t speedIndex = -1, blockMask = -1, blockModeOn = -1;
  std::uint16_t pcDivisor = 0, programmerDivisor = 0;
  std::string baudRow;
  std::vector<std::string> commands;  // command lines of the operation
  std::string letters;                // block-mode letters of the operation
  std::uint16_t checkSum = 0;         // CheckSum as the operation left it
  std::int64_t took = 0;              // virtual time from its start to its end
  long bytesBefore = 0;               // bytes the PC had sent before the operation
  int greetingsBefore = 0;            // greetings (ENQ lines) before it
};

// How a case must end.
struct Expect {
  int result = 0;
  // What the screen showed at each key wait, in order (a text each screen must contain).
  std::vector<const char*> keyWaits = {};
  bool recovered = false;  // the link back at 9,600 on both ends
  // Random faults: the seed (chosen so that the fault strikes inside the operation) picks the
  // byte that is hit, so the case asks for the result, for the messages to be the operation's
  // own failures, and for the link to be where the panel says, recovered or not.
  bool randomHit = false;
  // A flipped data bit passes an 8-N-1 frame unseen: a read takes it as it comes.
  bool dataMayDiffer = false;
  // Further checks of the case.
  std::function<void(const Outcome&)> also = {};
  // The line hung up: the two ends cannot meet at any speed any more.
  bool lineGone = false;
};

struct Case {
  const Operation* op;
  const char* fault;
  std::string options;  // the fault; "@midway" and "@greeting" name points of the operation
  Expect expect;
};

// The common endings, by name.
const Expect kLinkRecovery = {.result = -1, .keyWaits = {kLinkError}, .recovered = true};
// A random fault that struck: a failure, with the operation's own messages.
const Expect kHitAtRandom = {.result = -1, .randomHit = true};
const Expect kSucceeds = {.result = 0};
// A success whose data may hold the bits the line flipped.
const Expect kDataAsTheyCame = {.result = 0, .dataMayDiffer = true};
// A failure with this one message, the link left where it is.
Expect fails(const char* message) {
  return {.result = -1, .keyWaits = {message}};
}
// A negotiation whose patterns came through with errors at the top speed: it keeps the speed
// with shorter blocks.
const Expect kShorterBlocks = {.result = 0, .also = [](const Outcome& o) {
                                 EXPECT_EQ(o.linkSpeed, 115200);
                                 EXPECT_LT(o.blockMask, 0x3F);
                               }};
// The line hung up (a pulled cable): the communication error at once, whatever the wait.
const Expect kHungUp = {.result = -1, .keyWaits = {kLinkError, kLineGone}, .lineGone = true};

// CheckSum is the sum of the buffer's bytes from the range's start that went out: those the
// programmer received, and perhaps the one or two still on their way when the line went.
std::function<void(const Outcome&)> sumOfWhatWentOut(long received) {
  return [received](const Outcome& o) {
    std::uint16_t sum = 0;
    bool found = false;
    for (long k = 0; k <= received + 2; ++k) {
      if (k >= received && sum == o.checkSum) found = true;
      sum = static_cast<std::uint16_t>(sum + opsPattern(kStart + k));
    }
    EXPECT_TRUE(found) << "CheckSum " << o.checkSum << " is not the sum of what was sent";
  };
}

// Which faults each operation meets, and how it must end. Combinations that cannot happen are
// left out where the operation's rows are, with the reason.
const std::vector<Case>& matrix() {
  static const std::vector<Case> cases = {
      // Set-up. It answers with its echo only (no "F"/"N" letters) and sends no data, so
      // clear-to-send paces nothing; its exchange is bounded by the reply time-out and does not
      // watch the carrier (a programmer that is gone is the silence case).
      {&kSetUp, "silence after the command", "silentfrom=T25QM13", kLinkRecovery},
      {&kSetUp, "hang-up in the command", "hangup=@midway", kHungUp},
      {&kSetUp, "wrong echo", "refuse=T25QM13", fails("Can not set up.")},
      {&kSetUp, "bit errors", "ber=0.02,seed=10", kHitAtRandom},
      {&kSetUp, "dropped bytes", "drop=0.1,seed=10", kHitAtRandom},

      // Upload. The simulated programmer refuses an image only with "F"; "N" takes the same
      // branch of the program. No line errors are looked at.
      {&kUpload, "silence after the command", "silentfrom=$", kLinkRecovery},
      {&kUpload, "wrong echo", "refuse=$", fails("Can not execute.")},
      {&kUpload, "carrier lost mid-way", "carrierlost=@midway", kLinkRecovery},
      {&kUpload, "hang-up mid-way", "hangup=@midway", kHungUp},
      {&kUpload, "clear-to-send held low", "cts=low", kLinkRecovery},
      {&kUpload, "bit errors", "ber=0.02,seed=10", kHitAtRandom},
      {&kUpload, "dropped bytes", "drop=0.1,seed=10", kHitAtRandom},
      {&kUpload, "\"F\" at the header", "refuse=upload", fails("Can not execute.")},
      {&kUpload, "\"F\" mid-way", "uploadfail=100", fails("Can not execute.")},

      // Write. Line errors are for block-mode reads only.
      {&kWrite, "silence after the command", "silentfrom=W", kLinkRecovery},
      {&kWrite, "wrong echo", "refuse=W", fails("Can not execute.")},
      {&kWrite, "carrier lost mid-way", "carrierlost=@midway", kLinkRecovery},
      {&kWrite,
       "hang-up mid-way",
       "hangup=@midway",
       {.result = -1,
        .keyWaits = {kLinkError, kLineGone},
        .also = sumOfWhatWentOut(100),
        .lineGone = true}},
      {&kWrite, "clear-to-send held low", "cts=low", kLinkRecovery},
      {&kWrite, "bit errors", "ber=0.01,seed=10", kHitAtRandom},
      {&kWrite, "dropped bytes", "drop=0.1,seed=10", kHitAtRandom},
      // Row 13 names the next address to be sent (bytes were on their way), then the reason.
      {&kWrite, "\"F\" mid-way", "failat=100,failletter=F", fails("NG : 000164 BD FF")},
      {&kWrite, "\"N\" mid-way", "failat=100,failletter=N", fails("NG : 000164 BD FF")},

      // Data verify, as the write.
      {&kVerify, "silence after the command", "silentfrom=V", kLinkRecovery},
      {&kVerify, "wrong echo", "refuse=V", fails(" Cannot execute!")},
      {&kVerify, "carrier lost mid-way", "carrierlost=@midway", kLinkRecovery},
      {&kVerify,
       "hang-up mid-way",
       "hangup=@midway",
       {.result = -1,
        .keyWaits = {kLinkError, kLineGone},
        .also = sumOfWhatWentOut(100),
        .lineGone = true}},
      {&kVerify, "clear-to-send held low", "cts=low", kLinkRecovery},
      {&kVerify, "bit errors", "ber=0.01,seed=10", kHitAtRandom},
      {&kVerify, "dropped bytes", "drop=0.1,seed=10", kHitAtRandom},
      {&kVerify, "\"F\" mid-way", "failat=100,failletter=F", fails("NG : 000164 BD BD")},
      {&kVerify, "\"N\" mid-way", "failat=100,failletter=N", fails("NG : 000164 BD BD")},

      // Block-sum verify. Its commands are not echoed and it sends no data, so neither a wrong
      // echo nor clear-to-send apply.
      {&kSumVerify, "silence after the command", "silentfrom=s", kLinkRecovery},
      {&kSumVerify, "carrier lost mid-way", "carrierlost=@midway", kLinkRecovery},
      {&kSumVerify, "hang-up mid-way", "hangup=@midway", kHungUp},
      {&kSumVerify, "bit errors", "ber=0.01,seed=7", kHitAtRandom},
      {&kSumVerify, "dropped bytes", "drop=0.1,seed=10", kHitAtRandom},
      {&kSumVerify, "\"F\" for the first block", "sumf=1", fails(" Cannot execute!")},
      // A byte in place of a block's letter: the link is recovered, and nothing after it can
      // make the verify pass (no fallback to the data verify, no further block).
      {&kSumVerify,
       "a stray byte for the first block's letter",
       "sumstray=1",
       {.result = -1,
        .keyWaits = {kLinkError},
        .recovered = true,
        .also =
            [](const Outcome& o) {
              EXPECT_EQ(o.commands, (std::vector<std::string>{"s000100000432c", "\x05"}));
            }}},
      {&kSumVerify,
       "a stray byte for the last block's letter",
       "sumstray=2",
       {.result = -1,
        .keyWaits = {kLinkError},
        .recovered = true,
        .also =
            [](const Outcome& o) {
              EXPECT_EQ(o.commands,
                        (std::vector<std::string>{"s000100000432c", "s0004330004FF", "\x05"}));
            }}},
      // The block's data are equal: the byte-by-byte fallback passes and the second block is
      // still summed.
      {&kSumVerify,
       "\"N\" for the first block",
       "sumn=1",
       {.result = 0,
        .also =
            [](const Outcome& o) {
              EXPECT_EQ(o.commands, (std::vector<std::string>{"s000100000432c", "x",
                                                              "V000100000432", "s0004330004FF"}));
            }}},

      // Stream read. No letters ("F"/"N") come during a read and nothing is sent that
      // clear-to-send could pace. The read does not watch the carrier: a programmer that has
      // lost it sends nothing, which is the silence case (the simulated one would go on
      // streaming). Line errors are looked at in block mode only.
      {&kStreamRead, "silence after the command", "silentfrom=R", kLinkRecovery},
      {&kStreamRead, "wrong echo", "refuse=R", fails(" Cannot execute!")},
      {&kStreamRead, "silence mid-way", "readstall=100", kLinkRecovery},
      {&kStreamRead, "hang-up at the go-ahead", "hangup=@midway", kHungUp},
      {&kStreamRead, "dropped bytes", "drop=0.1,seed=10", kHitAtRandom},
      // Bit errors in a data byte pass the stream's 8-N-1 frames unseen; the programmer's block
      // sums find them. A block is read again until its sum agrees, three times at most: on a
      // line this noisy no reading of a whole block comes through, and the read fails.
      {&kStreamRead, "bit errors", "ber=0.0005,seed=7", fails(kLinkError)},
      // The block that differed is read again; a line that has shown an error has every block
      // read a second time and compared, without a sum where the two readings agree.
      {&kStreamRead,
       "a bit error in the first block",
       "ber=0.00004,seed=9",
       {.result = 0,
        .also =
            [](const Outcome& o) {
              EXPECT_EQ(o.commands, (std::vector<std::string>{
                                        "R0001000004FF", "Y", "s000100000432c", "x",
                                        "R000100000432", "Y", "s000100000432c", "s0004330004FF",
                                        "R000100000432", "Y", "R0004330004FF", "Y"}));
            }}},
      // Without the check, the data as they came: a success that may hold wrong bytes.
      {&kStreamReadUnchecked, "bit errors", "ber=0.0005,seed=7", kDataAsTheyCame},

      // Block read. As the stream read for letters, clear-to-send and the carrier. Its
      // command is tried three times; any echo that is not empty counts, so a refusal is taken
      // for one and the read then finds no block.
      {&kBlockRead, "silence after the command", "silentfrom=R", fails(" Cannot execute!")},
      {&kBlockRead, "wrong echo", "refuse=R", fails(kLinkError)},
      {&kBlockRead, "silence mid-way", "readstall=100", fails(kLinkError)},
      {&kBlockRead, "hang-up mid-way", "hangup=@midway", kHungUp},
      // A letter that cannot go out: after the link recovery the read ends there.
      {&kBlockRead, "transmitter stuck after the go-ahead", "txstall=Y", kLinkRecovery},
      // A block with a byte missing times out and is asked again: the read still succeeds.
      {&kBlockRead, "dropped bytes", "drop=0.01,seed=10", kSucceeds},
      // Bit errors in data bytes pass the frames and the blocks unseen; the block sums find
      // them, and the blocks that differ are read again until they agree.
      {&kBlockRead,
       "bit errors",
       "ber=0.0005,seed=10",
       {.result = 0,
        .also =
            [](const Outcome& o) {
              EXPECT_NE(std::find(o.commands.begin(), o.commands.end(), "x"), o.commands.end());
            }}},
      {&kBlockReadUnchecked, "bit errors", "ber=0.0005,seed=10", kDataAsTheyCame},
      {&kBlockRead,
       "a line error at block 2",
       "blockerr=2",
       {.result = 0,
        .also = [](const Outcome& o) { EXPECT_EQ(o.letters.find('n'), 1u) << o.letters; }}},
      {&kBlockRead, "line errors beyond the allowance", "blockerr=2:60", fails(kLinkError)},

      // Blank check. Its verdict is a line ("N" for a chip that is not blank; the simulated
      // programmer sends no "F", which takes the same branch); no data, so no clear-to-send; no
      // line errors looked at.
      {&kBlankCheck, "silence after the command", "silentfrom=B", kLinkRecovery},
      {&kBlankCheck, "wrong echo", "refuse=B", fails(" Cannot execute!")},
      {&kBlankCheck, "carrier lost mid-way", "carrierlost=@midway", kLinkRecovery},
      {&kBlankCheck, "hang-up mid-way", "hangup=@midway", kHungUp},
      {&kBlankCheck, "bit errors", "ber=0.01,seed=10", kHitAtRandom},
      {&kBlankCheck, "dropped bytes", "drop=0.1,seed=10", kHitAtRandom},
      {&kBlankCheckWritten, "\"N\": not blank", "", fails("NG : 000100 ")},

      // Erase. No echo: its command follows a greeting, which a wrong answer fails. No data,
      // no line errors.
      {&kErase, "silence after the command", "silentfrom=E", kLinkRecovery},
      {&kErase, "wrong answer to its greeting", "enq=@greeting:nak", kLinkRecovery},
      {&kErase, "carrier lost mid-way", "carrierlost=@midway", kLinkRecovery},
      {&kErase, "hang-up mid-way", "hangup=@midway", kHungUp},
      {&kErase, "bit errors", "ber=0.005,seed=5", kHitAtRandom},
      {&kErase, "dropped bytes", "drop=0.05,seed=9", kHitAtRandom},
      {&kErase, "\"F\": a byte stays", "noerase", fails("NG : 000000 FF ")},
      {&kEraseAnEprom, "\"N\": the device does not erase", "",
       fails("NG : Device can not be erased")},

      // Protect, as the erase.
      {&kProtect, "silence after the command", "silentfrom=%", kLinkRecovery},
      {&kProtect, "wrong answer to its greeting", "enq=@greeting:nak", kLinkRecovery},
      {&kProtect, "carrier lost mid-way", "carrierlost=@midway", kLinkRecovery},
      {&kProtect, "hang-up mid-way", "hangup=@midway", kHungUp},
      {&kProtect, "bit errors", "ber=0.005,seed=5", kHitAtRandom},
      {&kProtect, "dropped bytes", "drop=0.05,seed=9", kHitAtRandom},
      {&kProtect, "\"F\"", "protectfail=F", fails("NG : 000000 Protection failed")},
      {&kProtect, "\"N\"", "protectfail=N", fails("NG : 000000 Protection failed")},

      // Speed negotiation: its test patterns are raw bytes and its block-mode command an echo;
      // no letters, no data, no carrier watched (as the set-up), no line errors looked at.
      {&kNegotiation,
       "silence after the command",
       "patternnone=9600,patternnone=19200,patternnone=38400,patternnone=57600,"
       "patternnone=115200",
       {.result = 0,
        .recovered = true,
        .also = [](const Outcome& o) { EXPECT_EQ(o.blockMask, 0x07); }}},
      // Block mode refused four times: switched off with "@n".
      {&kNegotiation,
       "wrong echo",
       "refuse=@b",
       {.result = 0,
        .also =
            [](const Outcome& o) {
              EXPECT_EQ(o.blockModeOn, 0);
              EXPECT_EQ(o.commands.back(), "@n");
            }}},
      // Patterns that came through with errors at the top speed: shorter blocks.
      {&kNegotiation, "bit errors", "ber=0.0005,seed=10", kShorterBlocks},
      {&kNegotiation, "dropped bytes", "drop=0.005,seed=10", kShorterBlocks},
  };
  return cases;
}

int greetingsSoFar(OpsRig& rig) {
  int n = 0;
  for (const std::string& c : rig.commands()) n += c == "\x05";
  return n;
}

// Bytes the PC has sent so far as the programmer counts them: command lines and their carriage
// returns, image bytes and block letters.
long bytesSentSoFar(OpsRig& rig) {
  long n = 0;
  for (const std::string& c : rig.commands()) n += static_cast<long>(c.size()) + 1;
  for (const auto& u : rig.programmer().log().uploads) n += static_cast<long>(u.bytes);
  n += static_cast<long>(rig.programmer().log().letters().size());
  return n;
}

Outcome runCase(const Operation& op, const std::string& faultOptions) {
  std::string options = op.options;
  if (!faultOptions.empty()) options += (options.empty() ? "" : ",") + faultOptions;
  OpsRig rig(options);
  rig.pc.env["KT7_SILENCE"] = std::to_string(kSilenceSeconds);
  Outcome out;
  bool limitArmed = false;
  std::int64_t limit = 0;
  rig.pc.clock.onIdle([&] {
    if (limitArmed && rig.pc.clock.now() > limit) {
      limitArmed = false;
      throw platform::InputExhausted{};
    }
  });
  rig.atStart([&](Kt7& kt) {
    clearWindow(kt, 2, 2, 15, 50, 0x07);
    fillBuffer(kt, 0, kBufferSeen, opsPattern);
    if (*op.part) selectPart(kt, op.part);
    if (::testing::Test::HasFatalFailure()) return;
    prepareChip(rig, op);
    op.setUp(kt);
    const std::uint32_t chipSize = rig.programmer().chip().size();
    out.chipBefore = rig.chip(0, chipSize);
    out.bufferBefore = rig.buffer(0, kBufferSeen);
    out.bytesBefore = bytesSentSoFar(rig);
    out.greetingsBefore = greetingsSoFar(rig);
    std::size_t commandsBefore = rig.commands().size();
    std::size_t lettersBefore = rig.programmer().log().letters().size();

    KeyWaitAnswerer answerer(rig.pc.clock);
    kt.console.setBackend(answerer);
    std::int64_t began = rig.pc.clock.now();
    limit = began + kCaseLimitNs;
    limitArmed = true;
    out.reached = true;
    try {
      out.result = op.run(kt);
    } catch (const platform::InputExhausted&) {
    }
    limitArmed = false;
    out.took = rig.pc.clock.now() - began;
    out.endedInTime = out.result != 99 && out.took <= kCaseLimitNs;
    kt.console.setBackend(rig.keys());
    out.keyWaits = answerer.screens;
    // What the operation sent last reaches the programmer.
    rig.pc.clock.waitUntil(rig.pc.clock.now() + 20'000'000);
    rig.programmer().wire().carrierDetect();

    out.chipAfter = rig.chip(0, chipSize);
    out.bufferAfter = rig.buffer(0, kBufferSeen);
    out.linkSpeed = kt.link.LinkSpeed;
    out.speedIndex = kt.link.SpeedIndex;
    out.blockMask = kt.link.BlockMask;
    out.blockModeOn = kt.link.BlockModeOn;
    out.pcDivisor = rig.programmer().wire().pcDivisor();
    out.programmerDivisor = rig.programmer().firmware().divisor();
    out.baudRow = rig.row(15);
    std::vector<std::string> all = rig.commands();
    out.commands.assign(all.begin() + static_cast<std::ptrdiff_t>(commandsBefore), all.end());
    out.letters = rig.programmer().log().letters().substr(lettersBefore);
    out.checkSum = kt.link.CheckSum;
  });
  rig.run();
  return out;
}

// Options that name a point of the operation, counted on a run without the fault: "@midway" the
// byte the PC sends mid-way (what it sent before the operation and the operation's own bytes up
// to mid-way), "@greeting" the operation's own greeting.
std::string atPointsOf(const Operation& op, std::string options) {
  std::optional<Outcome> clean;
  for (const char* point : {"@midway", "@greeting"}) {
    std::size_t at = options.find(point);
    if (at == std::string::npos) continue;
    if (!clean) clean = runCase(op, "");
    long n = std::string(point) == "@midway" ? clean->bytesBefore + op.midway
                                             : clean->greetingsBefore + 1;
    options.replace(at, std::strlen(point), std::to_string(n));
  }
  return options;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The failure messages an operation can show.
bool aFailureMessage(const std::string& screen) {
  for (const char* m :
       {kLinkError, "Can not set up.", "Can not execute.", " Cannot execute!", "NG : "})
    if (contains(screen, m)) return true;
  return false;
}

void checkDataAround(const Operation& op, const Outcome& o) {
  bool chipMayChange = op.touches == Touches::ChipRange || op.touches == Touches::ChipErased;
  bool bufferMayChange = op.touches == Touches::BufferRange;
  int chipChanged = 0, bufferChanged = 0;
  for (std::size_t a = 0; a < o.chipAfter.size(); ++a)
    if (o.chipAfter[a] != o.chipBefore[a] && !(chipMayChange && inRange(op, a))) ++chipChanged;
  for (std::size_t a = 0; a < o.bufferAfter.size(); ++a)
    if (o.bufferAfter[a] != o.bufferBefore[a] && !(bufferMayChange && inRange(op, a)))
      ++bufferChanged;
  EXPECT_EQ(chipChanged, 0) << "chip bytes changed outside what was written";
  EXPECT_EQ(bufferChanged, 0) << "buffer bytes changed outside what was read";
}

// After a success, the range holds what the operation moved.
void checkDataMoved(const Operation& op, const Outcome& o) {
  int wrong = 0;
  for (std::int64_t a = op.first; a <= op.last; ++a) {
    std::size_t i = static_cast<std::size_t>(a);
    if (op.touches == Touches::ChipRange) wrong += o.chipAfter[i] != o.bufferBefore[i];
    if (op.touches == Touches::ChipErased) wrong += o.chipAfter[i] != 0xFF;
    if (op.touches == Touches::BufferRange) wrong += o.bufferAfter[i] != o.chipBefore[i];
  }
  EXPECT_EQ(wrong, 0) << "a success over data that did not arrive";
}

void checkLink(const Outcome& o, bool recovered) {
  if (recovered) {
    EXPECT_EQ(o.linkSpeed, 9600);
    EXPECT_EQ(o.speedIndex, 0);
    EXPECT_EQ(o.pcDivisor, 12);
    EXPECT_EQ(o.programmerDivisor, 12);
    EXPECT_TRUE(contains(o.baudRow, "9600 bps")) << o.baudRow;
  } else {
    // Both ends still meet at the speed the status panel shows.
    EXPECT_EQ(o.pcDivisor, o.programmerDivisor);
    EXPECT_EQ(115200 / o.pcDivisor, o.linkSpeed);
  }
}

TEST(FaultMatrix, EveryOperationEndsHonestlyUnderEveryFault) {
  for (const Case& c : matrix()) {
    SCOPED_TRACE(std::string(c.op->name) + " / " + c.fault + " (" + c.options + ")");
    std::string options = atPointsOf(*c.op, c.options);
    Outcome o = runCase(*c.op, options);
    // A random fault that strikes during start-up or the part's set-up never reaches the
    // operation: its seed must be chosen again.
    if (!o.reached || !o.endedInTime) {
      ADD_FAILURE() << (o.reached ? "the operation did not end"
                                  : "the fault struck before the operation began");
      continue;
    }
    checkDataAround(*c.op, o);
    const Expect& e = c.expect;
    EXPECT_EQ(o.result, e.result);
    if (e.randomHit) {
      for (const std::string& screen : o.keyWaits) EXPECT_TRUE(aFailureMessage(screen)) << screen;
      // A recovery, when there was one, left the link at 9,600; otherwise it kept its speed.
      bool recovered = false;
      for (const std::string& screen : o.keyWaits) recovered |= contains(screen, kLinkError);
      if (!e.lineGone) checkLink(o, recovered);
    } else {
      EXPECT_EQ(o.keyWaits.size(), e.keyWaits.size());
      for (std::size_t i = 0; i < std::min(e.keyWaits.size(), o.keyWaits.size()); ++i)
        EXPECT_TRUE(contains(o.keyWaits[i], e.keyWaits[i])) << o.keyWaits[i];
      if (!e.lineGone) checkLink(o, e.recovered);
    }
    if (o.result == 0 && !e.dataMayDiffer) checkDataMoved(*c.op, o);
    // Nothing is waited out on a line that is gone: a second covers the operation up to the
    // hang-up and the error's key.
    if (e.lineGone) {
      EXPECT_LT(o.took, 1'000'000'000);
    }
    if (e.also) e.also(o);
  }
}

}  // namespace
}  // namespace kt7::test
