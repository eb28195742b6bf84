#include "sim/firmware.h"

#include <algorithm>
#include <cstdio>

#include "core/protocol_words.h"
#include "sim/frame.h"

namespace kt7::sim {
namespace {

using protocol::kAck;
using protocol::kCr;
using protocol::kEnq;
using protocol::kNak;
// Longer lines are cut here; no command comes near it.
constexpr std::size_t kMaxLine = 512;

struct SpeedCode {
  int code;
  std::uint16_t divisor;
};
constexpr SpeedCode kSpeedCodes[] = {{protocol::kSpeedCode9600, 12},
                                     {protocol::kSpeedCode19200, 6},
                                     {protocol::kSpeedCode38400, 3},
                                     {protocol::kSpeedCode57600, 2},
                                     {protocol::kSpeedCode115200, 1}};

bool isUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
  return c <= '9' ? c - '0' : c - 'A' + 10;
}

bool allUpperHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), isUpperHex);
}

long hexNumber(std::string_view text) {
  long v = 0;
  for (char c : text) v = v * 16 + hexValue(c);
  return v;
}

std::uint32_t bitsPerSecond(std::uint16_t divisor) {
  return 115'200 / divisor;
}

// A parameter code the firmware can run: printable, the size digit a hexadecimal digit and the
// bus width a "w" or "b".
bool validParameterCode(std::string_view code) {
  if (code.size() != 20 && code.size() != 21) return false;
  for (char c : code)
    if (c <= ' ' || c > '~') return false;
  return isUpperHex(code[0]) && isUpperHex(code[1]) && (code[13] == 'w' || code[13] == 'b');
}

}  // namespace

Firmware::Firmware(const SimOptions& options, Chip& chip, FirmwareLine& line, std::int64_t at)
    : options_(options),
      chip_(chip),
      line_(line),
      silent_(options.silent),
      divisor_(kPowerOnDivisor) {
  line_.setSpeed(divisor_, at);
  carrier_ = !options_.noCarrier;
  line_.setCarrier(carrier_, at);
  cts_ = !options_.ctsLow;
  line_.setClearToSend(cts_, at);
}

void Firmware::event(SimEventKind kind, std::int64_t at, long value, std::string line) {
  log_.events.push_back({at, kind, std::move(line), value});
}

std::int64_t Firmware::frameTime() const {
  return frameNs(divisor_);
}

void Firmware::receive(std::uint8_t byte, std::int64_t at) {
  if (options_.carrierLostAt && ++bytesReceived_ == *options_.carrierLostAt) setCarrier(false, at);
  // A pause in the PC's stream ends a drain early: the rest of the bytes in flight are taken as a
  // command line (drainbytes=N stands for it).
  if (mode_ == Mode::kDraining && options_.drainBytes && drained_ >= *options_.drainBytes) {
    mode_ = Mode::kCommand;
    event(SimEventKind::kAfterAnswer, at, drained_);
    drained_ = 0;
  }
  switch (mode_) {
    case Mode::kCommand:
      if (byte == kCr) {
        handleLine(at);
        lineBuffer_.clear();
      } else if (lineBuffer_.empty() && protocol::isBlockLetter(byte)) {
        // A block-mode letter that comes late (after the read ended) is no command.
      } else if (lineBuffer_.size() < kMaxLine) {
        lineBuffer_.push_back(static_cast<char>(byte));
      }
      break;
    case Mode::kUpload:
      onUploadByte(byte, at);
      break;
    case Mode::kDraining:
      ++drained_;
      drainUntil_ = std::max(drainUntil_, at + 3 * frameTime());
      break;
    case Mode::kData:
      onDataByte(byte, at);
      break;
    case Mode::kBlocks:
      onBlockLetter(byte, at);
      break;
  }
}

void Firmware::lineBreak(std::int64_t at) {
  event(SimEventKind::kBreak, at);
  cancelTimers();
  line_.flushOutput(at);
  if (mode_ == Mode::kUpload) {
    log_.uploads.push_back(upload_);
    event(SimEventKind::kUpload, at, static_cast<long>(upload_.bytes));
  }
  if (mode_ == Mode::kDraining) {
    event(SimEventKind::kAfterAnswer, at, drained_);
    drained_ = 0;
  }
  mode_ = Mode::kCommand;
  lineBuffer_.clear();
  resetData();
  ctsPaused_ = false;
  setClearToSend(true, at);
  setSpeed(kPowerOnDivisor, at);
}

void Firmware::modemLines(bool dtr, bool rts, std::int64_t at) {
  if (dtr != dtr_) event(SimEventKind::kDtr, at, dtr);
  if (rts != rts_) event(SimEventKind::kRts, at, rts);
  bool rtsRose = rts && !rts_;
  dtr_ = dtr;
  rts_ = rts;
  // A read paused by the PC goes on where it stopped.
  if (rtsRose && read_.active && read_.paused) {
    read_.paused = false;
    streamChunk(read_.generation, at);
  }
}

void Firmware::handleLine(std::int64_t at) {
  std::string_view line = lineBuffer_;
  event(SimEventKind::kCommand, at, 0, lineBuffer_);
  if (options_.silentFrom && line.starts_with(*options_.silentFrom)) silent_ = true;
  if (handleEraseCommand(line, at)) return;
  if (line.empty()) {
    refusal(at);
    return;
  }
  // Any other command cancels a read that was waiting for its go-ahead.
  if (line[0] != protocol::kGoAhead[0]) read_.awaitingGoAhead = false;
  // Commands by their first byte; the handler checks the rest of the line.
  static constexpr struct {
    char first;
    Handler handler;
  } kCommands[] = {
      {kEnq, &Firmware::onGreeting},
      {protocol::kSettingLetter, &Firmware::onAt},
      {protocol::kSpeedChange, &Firmware::onSpeed},
      {protocol::kSetUp, &Firmware::onSetUp},
      {protocol::kReadId[0], &Firmware::onId},
      {protocol::kVerifyVoltages, &Firmware::onVerifyVoltage},
      {protocol::kUploadImage, &Firmware::onUploadHeader},
      {protocol::kWrite, &Firmware::onData},
      {protocol::kVerify, &Firmware::onData},
      {protocol::kBlockSum, &Firmware::onBlockSum},
      {protocol::kEndSums[0], nullptr},
      {protocol::kRead, &Firmware::onRead},
      {protocol::kGoAhead[0], &Firmware::onGoAhead},
  };
  for (const auto& c : kCommands) {
    if (line[0] == c.first) {
      // "x" ends a block-sum sequence and gets no answer.
      if (c.handler != nullptr) (this->*c.handler)(line, at);
      return;
    }
  }
  refusal(at);
}

std::int64_t Firmware::reply(std::string_view text, std::int64_t at) {
  if (silent_) return at;
  std::string bytes(text);
  bytes.push_back(kCr);
  return line_.send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), at);
}

bool Firmware::accept(std::string_view line, std::int64_t at) {
  bool refused = std::any_of(options_.refusedPrefixes.begin(), options_.refusedPrefixes.end(),
                             [&](const std::string& p) { return line.starts_with(p); });
  if (!refused) {
    reply(line, at);
    return true;
  }
  // The echo with its last character changed, never into a carriage return.
  std::string wrong(line);
  char last = static_cast<char>(wrong.back() ^ 0x01);
  wrong.back() = last == kCr ? static_cast<char>(wrong.back() ^ 0x02) : last;
  reply(wrong, at);
  return false;
}

void Firmware::onGreeting(std::string_view line, std::int64_t at) {
  if (line.size() != 1) {
    refusal(at);
    return;
  }
  ++greetings_;
  if (greetingFault(at)) return;
  if (options_.noAck)
    reply(std::string(1, kNak), at);
  else if (greetings_ >= options_.ackFrom)
    reply(std::string(1, kAck), at);
}

void Firmware::onAt(std::string_view line, std::int64_t at) {
  if (line == protocol::kAskVersion) {
    // Firmware without the command gives no answer at all.
    if (options_.firmwareVersion != 0)
      reply(std::string(1, static_cast<char>(options_.firmwareVersion)), at);
  } else if (line == protocol::kBlockModeOff) {
    blockMode_ = false;
  } else if (line.substr(0, 2) == protocol::kBlockModeOn && line.size() <= 3 &&
             options_.firmwareVersion >= 20 && !options_.noBlock) {
    if (accept(line, at)) {
      blockMode_ = true;
      blockLength_ = line.size() == 3 ? static_cast<std::uint8_t>(line[2]) + 1 : 256;
    }
  } else {
    refusal(at);
  }
}

void Firmware::onSpeed(std::string_view line, std::int64_t at) {
  if (line.size() != 4 || !allUpperHex(line.substr(1, 2)) ||
      (line[3] != protocol::kSpeedSwitch && line[3] != protocol::kSpeedTest)) {
    refusal(at);
    return;
  }
  int code = static_cast<int>(hexNumber(line.substr(1, 2)));
  for (const auto& s : kSpeedCodes)
    if (s.code == code) setSpeed(s.divisor, at);
  if (line[3] == protocol::kSpeedTest) {
    if (divisor_ == 1) ++fastTests_;
    schedule(at + kPatternDelayNs, [this](std::int64_t t) { sendPattern(t); });
  }
}

void Firmware::sendPattern(std::int64_t at) {
  SpeedSet speed = speedBit(bitsPerSecond(divisor_));
  if (options_.patternNone & speed) return;
  std::uint8_t pattern[256];
  for (int i = 0; i < 256; ++i) pattern[i] = static_cast<std::uint8_t>(i);
  // 0xFF in place of 0x00 lifts the sum from 32,640 to 32,895.
  if (options_.patternHigh & speed) pattern[0] = 0xFF;
  if (divisor_ == 1 && fastTests_ <= options_.patternErrors) pattern[200] ^= 0x01;
  std::size_t count = options_.patternCut ? static_cast<std::size_t>(*options_.patternCut) : 256;
  if (!silent_) line_.send(pattern, count, at);
}

void Firmware::onSetUp(std::string_view line, std::int64_t at) {
  std::string_view code = line.substr(1);
  if (!validParameterCode(code)) {
    refusal(at);
    return;
  }
  if (!accept(line, at)) return;
  parameterCode_ = code;
  verifyLetters_ = code.substr(16, 3);
  chip_.configure(1024u << hexValue(code[1]), code[13] == 'w');
}

void Firmware::onId(std::string_view line, std::int64_t at) {
  if (line.size() != 1) {
    refusal(at);
    return;
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02X%04X", chip_.makerId() & 0xFF, chip_.deviceId());
  std::string id = options_.idDigits ? *options_.idDigits : std::string(digits);
  if (options_.idShort) id.resize(static_cast<std::size_t>(*options_.idShort));
  reply(protocol::kReadId + id, at);
}

void Firmware::onVerifyVoltage(std::string_view line, std::int64_t at) {
  bool valid = line.size() == 4 && std::all_of(line.begin() + 1, line.end(), [](char c) {
                 return c == '0' || (c >= 'H' && c <= 'U');
               });
  if (!valid) {
    refusal(at);
    return;
  }
  if (accept(line, at)) verifyLetters_ = line.substr(1);
}

void Firmware::onUploadHeader(std::string_view line, std::int64_t at) {
  if (line.size() != 9 || !allUpperHex(line.substr(1))) {
    refusal(at);
    return;
  }
  if (!accept(line, at)) return;
  upload_ = UploadRecord{std::string(line), 0, 0, 0};
  uploadExpected_ = static_cast<std::uint32_t>(hexNumber(line.substr(1, 4))) + 1;
  mode_ = Mode::kUpload;
  if (options_.refuseUpload)
    refuseUpload(std::string(1, protocol::kFailedF) + " Program upload refused", at);
}

void Firmware::onUploadByte(std::uint8_t byte, std::int64_t at) {
  ++upload_.bytes;
  upload_.sum = static_cast<std::uint16_t>(upload_.sum + byte);
  if (options_.uploadFail && upload_.bytes == static_cast<std::uint32_t>(*options_.uploadFail)) {
    char reason[40];
    std::snprintf(reason, sizeof reason, "%c Program upload failed at %04X", protocol::kFailedF,
                  static_cast<unsigned>(upload_.bytes - 1));
    refuseUpload(reason, at);
    return;
  }
  if (upload_.bytes == uploadExpected_) {
    upload_.verdict = protocol::kDoneT;
    log_.uploads.push_back(upload_);
    event(SimEventKind::kUpload, at, static_cast<long>(upload_.bytes));
    mode_ = Mode::kCommand;
    reply(std::string(1, protocol::kDoneT), at);
    return;
  }
  // Clear-to-send paces the image: the next byte may come when this one is stored. A byte that
  // was already on its way when the line dropped extends the pause.
  ctsPaused_ = true;
  ctsPausedUntil_ = at + kUploadPauseFrames * frameTime();
  setClearToSend(false, at);
  schedule(ctsPausedUntil_, [this](std::int64_t t) {
    if (!ctsPaused_ || t < ctsPausedUntil_) return;
    ctsPaused_ = false;
    setClearToSend(true, t);
  });
}

void Firmware::refuseUpload(const std::string& reason, std::int64_t at) {
  upload_.verdict = protocol::kFailedF;
  log_.uploads.push_back(upload_);
  event(SimEventKind::kUpload, at, static_cast<long>(upload_.bytes));
  std::int64_t sent = reply(reason, at);
  // Bytes the PC sent before it saw the "F" are still coming; they are no command.
  mode_ = Mode::kDraining;
  drainUntil_ = std::max(sent, at + 4 * frameTime());
  schedule(drainUntil_, [this](std::int64_t t) { endDrain(t); });
}

void Firmware::endDrain(std::int64_t at) {
  if (mode_ != Mode::kDraining) return;
  if (at < drainUntil_) {
    schedule(drainUntil_, [this](std::int64_t t) { endDrain(t); });
    return;
  }
  mode_ = Mode::kCommand;
  event(SimEventKind::kAfterAnswer, at, drained_);
  drained_ = 0;
}

void Firmware::setSpeed(std::uint16_t divisor, std::int64_t at) {
  if (divisor == divisor_) return;
  divisor_ = divisor;
  line_.setSpeed(divisor, at);
  event(SimEventKind::kSpeed, at, static_cast<long>(bitsPerSecond(divisor)));
}

void Firmware::setClearToSend(bool on, std::int64_t at) {
  bool level = on && !options_.ctsLow && !ctsPaused_;
  if (level == cts_) return;
  cts_ = level;
  line_.setClearToSend(level, at);
}

void Firmware::setCarrier(bool on, std::int64_t at) {
  if (on == carrier_) return;
  carrier_ = on;
  line_.setCarrier(on, at);
  event(SimEventKind::kCarrier, at, on);
}

void Firmware::schedule(std::int64_t at, std::function<void(std::int64_t)> action) {
  timers_.push_back({at, timerOrder_++, std::move(action)});
  nextTimer_ = std::min(nextTimer_, at);
}

void Firmware::cancelTimers() {
  timers_.clear();
  nextTimer_ = kNever;
}

void Firmware::runTimers(std::int64_t upTo) {
  while (nextTimer_ <= upTo) {
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    Timer timer = std::move(*due);
    timers_.erase(due);
    nextTimer_ = kNever;
    for (const auto& t : timers_) nextTimer_ = std::min(nextTimer_, t.at);
    timer.action(timer.at);
  }
}

}  // namespace kt7::sim
