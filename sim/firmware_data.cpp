// The simulated firmware's data commands: write and verify with their data stream, the block
// sums, and the read in a stream or in blocks.
#include <algorithm>
#include <cstdio>
#include <span>

#include "sim/firmware.h"

namespace kt7::sim {
namespace {

// A stream goes out this many bytes at a time, so that it stops within a few bytes of RTS
// dropping or of an "n".
// The most bytes of a read queued at a time (the line says how many).
constexpr std::uint32_t kMaxChunk = 64;
// What readinsert= and readtail= put on the line: no letter the PC takes for an answer.
constexpr std::uint8_t kInsertedByte = 0xA5;

bool hexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::uint32_t hexOf(std::string_view text) {
  std::uint32_t v = 0;
  for (char c : text) v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  return v;
}

// The two six-digit addresses after the command letter; false when they are malformed.
bool rangeOf(std::string_view line, std::uint32_t& start, std::uint32_t& end) {
  if (line.size() < 13 || !hexDigits(line.substr(1, 12))) return false;
  start = hexOf(line.substr(1, 6));
  end = hexOf(line.substr(7, 6));
  return start <= end;
}

}  // namespace

void Firmware::resetData() {
  transfer_ = Transfer{};
  read_.active = false;
  read_.awaitingGoAhead = false;
  read_.paused = false;
  ++read_.generation;
}

void Firmware::onData(std::string_view line, std::int64_t at) {
  std::uint32_t start = 0, end = 0;
  if (line.size() != 13 || !rangeOf(line, start, end) || end >= chip_.size()) {
    refusal(at);
    return;
  }
  if (!accept(line, at)) return;
  char goAhead = options_.goAhead;
  if (goAhead != 0) reply(std::string(1, goAhead), at);
  // Without a go-ahead the programmer takes no data.
  if (goAhead != protocol::kStx && goAhead != protocol::kWriteGoAhead) return;
  transfer_ = Transfer{};
  transfer_.op = line[0];
  transfer_.next = start;
  transfer_.end = end;
  mode_ = Mode::kData;
  if (options_.ctsHoldNs > 0) {
    transfer_.ctsHeldUntil = at + options_.ctsHoldNs;
    setClearToSend(false, at);
    schedule(transfer_.ctsHeldUntil, [this](std::int64_t t) {
      if (transfer_.op != 0 && !transfer_.programming) setClearToSend(true, t);
    });
  }
}

void Firmware::onDataByte(std::uint8_t byte, std::int64_t at) {
  // Bytes that were on their way when clear-to-send fell are taken all the same.
  transfer_.pending.push_back(byte);
  if (!transfer_.programming) programNext(at);
}

void Firmware::programNext(std::int64_t at) {
  while (!transfer_.pending.empty() && transfer_.op != 0) {
    std::uint8_t wanted = transfer_.pending.front();
    transfer_.pending.erase(transfer_.pending.begin());
    std::uint32_t address = transfer_.next;
    std::uint8_t found = chip_.read(address);
    bool forced = options_.failAt && *options_.failAt == static_cast<long>(transfer_.done);
    if (transfer_.op == protocol::kWrite) {
      // A protected sector takes no data, whatever the byte.
      if (!forced && chip_.isProtected(address)) {
        char text[32];
        std::snprintf(text, sizeof text, "%c%06X Sector protected", protocol::kFailedF,
                      static_cast<unsigned>(address));
        failLine(text, at);
        return;
      }
      if (forced || !chip_.program(address, wanted)) {
        failData(forced ? options_.failLetter : protocol::kFailedF, address, wanted, found, at);
        return;
      }
      for (const SimOptions::VerifyFail& cell : options_.verifyFail)
        if (cell.address == address)
          chip_.write(address, cell.value.value_or(static_cast<std::uint8_t>(wanted ^ 0x01)));
    } else if (forced || found != wanted) {
      failData(forced ? options_.failLetter : protocol::kFailedN, address, wanted, found, at);
      return;
    }
    ++transfer_.done;
    ++transfer_.next;
    std::int64_t busyFor = transfer_.op == protocol::kWrite ? options_.programNs : 0;
    if (transfer_.next > transfer_.end) {
      finishData(at + busyFor);
      return;
    }
    if (options_.busyEvery > 0 && transfer_.done % options_.busyEvery == 0) busyLetter(at);
    if (busyFor > 0) {
      // Clear-to-send is low while the byte is programmed.
      transfer_.programming = true;
      setClearToSend(false, at);
      schedule(at + busyFor, [this](std::int64_t t) {
        if (transfer_.op == 0) return;
        transfer_.programming = false;
        if (t >= transfer_.ctsHeldUntil) setClearToSend(true, t);
        programNext(t);
      });
      return;
    }
  }
}

void Firmware::busyLetter(std::int64_t at) {
  ++transfer_.busyLetters;
  std::uint8_t letter =
      transfer_.op == protocol::kVerify
          ? protocol::kVerifying
          : (transfer_.busyLetters % 2 ? protocol::kWriting : protocol::kWritingToo);
  // An upper-case "V" is a stray byte to both transfers.
  if (options_.busyStray && *options_.busyStray == transfer_.busyLetters)
    letter = protocol::kVerify;
  if (!silent_) line_.send(&letter, 1, at);
}

void Firmware::finishData(std::int64_t at) {
  transfer_ = Transfer{};
  mode_ = Mode::kCommand;
  setClearToSend(true, at);
  if (options_.noFinal || silent_) return;
  std::uint8_t letter = static_cast<std::uint8_t>(options_.finalLetter);
  // The letter and the rest of its line go out in one piece; a cut line ends after the letter.
  if (options_.finalCut)
    line_.send(&letter, 1, at);
  else
    reply(std::string(1, options_.finalLetter) + " OK", at);
}

void Firmware::failData(char letter, std::uint32_t address, std::uint8_t wanted, std::uint8_t found,
                        std::int64_t at) {
  char text[32];
  std::snprintf(text, sizeof text, "%c%06X %02X %02X", letter, static_cast<unsigned>(address),
                wanted, found);
  failLine(text, at);
}

void Firmware::failLine(std::string_view text, std::int64_t at) {
  transfer_ = Transfer{};
  setClearToSend(true, at);
  std::int64_t sent = reply(text, at);
  // Data bytes the PC sent before it saw the letter are still coming; they are no command.
  mode_ = Mode::kDraining;
  drainUntil_ = std::max(sent, at + 4 * frameTime());
  schedule(drainUntil_, [this](std::int64_t t) { endDrain(t); });
}

void Firmware::onBlockSum(std::string_view line, std::int64_t at) {
  std::uint32_t start = 0, end = 0;
  bool more = line.size() == 14 && line[13] == protocol::kMoreSums[0];
  if ((line.size() != 13 && !more) || !rangeOf(line, start, end) || end >= chip_.size()) {
    refusal(at);
    return;
  }
  long k = ++sumCommands_;
  std::uint16_t sum = chip_.senseSum(start, end);
  // Spoilt by more than one bit error in a data byte could make up for: the fault stands for a
  // sum that is wrong, not for one that happens to match other faults.
  if (options_.sumBad && *options_.sumBad == k) sum = static_cast<std::uint16_t>(sum + 0x0101);
  char letter = protocol::kDoneG;
  if (options_.sumN && *options_.sumN == k) letter = protocol::kFailedN;
  if (options_.sumF && *options_.sumF == k) letter = protocol::kFailedF;
  if (options_.sumStray && *options_.sumStray == k) letter = protocol::kRefused;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02X%04X", letter, static_cast<unsigned>(k & 0xFF), sum);
  const std::int64_t work = static_cast<std::int64_t>(end - start + 1) * options_.sumNsPerByte;
  chipWorkNs_ += work;
  reply(text, at + work);
}

void Firmware::onRead(std::string_view line, std::int64_t at) {
  std::uint32_t start = 0, end = 0;
  if (line.size() != 13 || !rangeOf(line, start, end) || end >= chip_.size()) {
    refusal(at);
    return;
  }
  ++readCommands_;
  const std::string& echo = options_.readEcho;
  if (echo == "retry" && readCommands_ == 1) return;
  if (echo == "empty") {
    reply("", at);
    return;
  }
  if (echo == "partial") {
    if (!silent_) line_.send(reinterpret_cast<const std::uint8_t*>(line.data()), 5, at);
  } else if (!accept(line, at)) {
    return;
  }
  read_.awaitingGoAhead = true;
  read_.start = start;
  read_.end = end;
}

void Firmware::onGoAhead(std::string_view line, std::int64_t at) {
  if (line != protocol::kGoAhead || !read_.awaitingGoAhead) {
    refusal(at);
    return;
  }
  read_.awaitingGoAhead = false;
  read_.active = true;
  read_.paused = false;
  read_.next = read_.start;
  read_.sent = 0;
  if (options_.gapNs > 0) line_.handOverInGroups(options_.gapNs);
  if (!blockMode_) {
    streamChunk(++read_.generation, at);
    return;
  }
  mode_ = Mode::kBlocks;
  read_.blockStart = read_.start;
  read_.blockNumber = 1;
  read_.blockSendings = 0;
  sendBlock(at);
}

void Firmware::sendBlock(std::int64_t at) {
  // A block ends where the address meets the block mask, so the first and last may be short.
  std::uint32_t mask = static_cast<std::uint32_t>(blockLength_ - 1) & 0xFF;
  read_.blockEnd = std::min(read_.blockStart | mask, read_.end);
  read_.next = read_.blockStart;
  ++read_.blockSendings;
  ++read_.generation;
  if (options_.blockHold && *options_.blockHold == read_.blockNumber &&
      read_.blockSendings <= options_.blockHoldTimes)
    return;
  streamChunk(read_.generation, at);
}

void Firmware::streamChunk(std::uint64_t generation, std::int64_t at) {
  if (generation != read_.generation || !read_.active) return;
  if (!rts_) {
    read_.paused = true;
    return;
  }
  bool blocks = mode_ == Mode::kBlocks;
  std::uint32_t limit = blocks ? read_.blockEnd : read_.end;
  std::uint32_t n = std::min({line_.streamChunk(), kMaxChunk, limit - read_.next + 1});
  if (options_.readStall) {
    std::uint32_t room = static_cast<std::uint32_t>(
        std::max<long>(0, *options_.readStall - static_cast<long>(read_.sent)));
    if (room == 0) {
      // Stalled: the stream ends here and the programmer takes commands again.
      stopRead();
      return;
    }
    n = std::min(n, room);
  }
  // The pause of readpause= begins with its byte: the ones before it go out first.
  std::uint32_t before = n;
  const long pauseAt = options_.readPauseAt.value_or(0);
  if (pauseAt > readBytes_ && pauseAt <= readBytes_ + static_cast<long>(n))
    before = static_cast<std::uint32_t>(pauseAt - 1 - readBytes_);
  // blockrotate=: the block's last bytes go out first, the others after them.
  std::uint32_t rotateBy = 0;
  const std::uint32_t blockBytes = read_.blockEnd - read_.blockStart + 1;
  if (blocks && options_.blockRotate && *options_.blockRotate == read_.blockNumber &&
      read_.blockSendings == 1)
    rotateBy = static_cast<std::uint32_t>(options_.blockRotateBy % blockBytes);
  // One byte more than the chunk for readinsert=; it counts as no byte of the read.
  std::uint8_t bytes[kMaxChunk + 1];
  std::uint32_t out = 0, outBefore = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const long k = readBytes_ + static_cast<long>(i) + 1;
    auto listed = [k](const std::vector<long>& v) {
      return std::find(v.begin(), v.end(), k) != v.end();
    };
    if (i == before) outBefore = out;
    if (listed(options_.readInsert)) bytes[out++] = kInsertedByte;
    std::uint32_t address = read_.next + i;
    if (rotateBy != 0)
      address =
          read_.blockStart + (address - read_.blockStart + blockBytes - rotateBy) % blockBytes;
    std::uint8_t b = chip_.sense(address);
    if (listed(options_.readBad)) b ^= 1;
    bytes[out++] = b;
  }
  if (before == n) outBefore = out;
  std::int64_t done = at;
  if (!silent_) {
    done = line_.send(bytes, outBefore, at);
    if (outBefore < out) {
      line_.holdDelivery(done, options_.readPauseNs, options_.readPauseStops);
      done = line_.send(bytes + outBefore, out - outBefore, at);
    }
    // readtail=: bytes the programmer leaves on the line after the read's very last one.
    if (read_.next + n > read_.end && options_.readTail > 0) {
      const std::vector<std::uint8_t> tail(static_cast<std::size_t>(options_.readTail),
                                           kInsertedByte);
      done = line_.send(tail.data(), tail.size(), at);
    }
  }
  readBytes_ += n;
  read_.next += n;
  read_.sent += n;
  if (read_.next <= limit) {
    schedule(done, [this, generation](std::int64_t t) { streamChunk(generation, t); });
    return;
  }
  if (!blocks) {
    stopRead();
    return;
  }
  if (options_.blockError && *options_.blockError == read_.blockNumber &&
      read_.blockSendings <= options_.blockErrorTimes)
    line_.markLineError(at);
  // The block is out; the PC's letter decides what comes next.
}

void Firmware::onBlockLetter(std::uint8_t byte, std::int64_t at) {
  // glost=: the letter never arrives, so the programmer neither logs nor acts on it.
  if (byte == protocol::kNextBlock && options_.goAheadLost && ++goAheads_ == *options_.goAheadLost)
    return;
  event(SimEventKind::kLetter, at, byte);
  switch (byte) {
    case protocol::kNextBlock:
      // After the last block only "e" (or "q") ends the read.
      if (read_.blockEnd >= read_.end) return;
      read_.blockStart = read_.blockEnd + 1;
      ++read_.blockNumber;
      read_.blockSendings = 0;
      sendBlock(at);
      break;
    case protocol::kBlockAgain:
      // The block again from its first byte, also when it is still being sent.
      line_.flushOutput(at);
      sendBlock(at);
      break;
    case protocol::kEndBlocks:
    case protocol::kGiveUp:
      line_.flushOutput(at);
      stopRead();
      break;
    default:
      break;
  }
}

void Firmware::stopRead() {
  if (options_.gapNs > 0 && (read_.active || read_.awaitingGoAhead)) line_.handOverInGroups(0);
  read_.active = false;
  read_.awaitingGoAhead = false;
  read_.paused = false;
  ++read_.generation;
  if (mode_ == Mode::kBlocks) mode_ = Mode::kCommand;
}

}  // namespace kt7::sim
