#pragma once
// What the simulated programmer saw and did, for tests to read.
#include <cstdint>
#include <string>
#include <vector>

namespace kt7::sim {

enum class SimEventKind {
  kCommand,  // a command line received (raw bytes, without the carriage return)
  kBreak,    // a break condition was detected
  kSpeed,    // the programmer changed its speed; value: bits per second
  kDtr,      // the PC changed DTR; value: 0 or 1
  kRts,      // the PC changed RTS; value: 0 or 1
  kCarrier,  // the programmer changed carrier detect; value: 0 or 1
  kUpload,   // an image upload ended; value: bytes received (see SimLog::uploads)
  kLetter,   // a block-mode letter from the PC ("g", "n", "e", "q"); value: the letter
  // The bytes that came after the programmer's early answer to a write, verify or upload ("F" or
  // "N" before the last byte) until the line was quiet; value: how many.
  kAfterAnswer,
};

struct SimEvent {
  std::int64_t at;  // nanoseconds on the clock the programmer runs on
  SimEventKind kind;
  std::string line;  // Command: the line
  long value = 0;
};

struct UploadRecord {
  std::string header;       // the "$" line
  std::uint32_t bytes = 0;  // image bytes received
  std::uint16_t sum = 0;    // their 16-bit sum
  char verdict = 0;         // 'T' accepted, 'F' refused, 0 cut off by a break
};

struct SimLog {
  std::vector<SimEvent> events;
  std::vector<UploadRecord> uploads;

  // The command lines in the order they arrived.
  std::vector<std::string> commands() const {
    std::vector<std::string> lines;
    for (const auto& e : events)
      if (e.kind == SimEventKind::kCommand) lines.push_back(e.line);
    return lines;
  }
  // The block-mode letters the PC sent, in order.
  std::string letters() const {
    std::string text;
    for (const auto& e : events)
      if (e.kind == SimEventKind::kLetter) text.push_back(static_cast<char>(e.value));
    return text;
  }
  // How many events of one kind there were.
  int count(SimEventKind kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
  }
};

}  // namespace kt7::sim
