#include "link/line_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/protocol_words.h"
#include "link/command_link.h"

namespace kt7 {
namespace {

// Bytes kept before they are written even without a wait (a long stream with no pause).
constexpr std::size_t kKeptBytes = 64 * 1024;
// Bytes of one way gathered into one entry, shown 16 to a row.
constexpr std::size_t kGroupBytes = 64;
constexpr std::size_t kRowBytes = 16;

// The command letters the programmer knows, and what each asks for.
struct CommandName {
  char letter;
  const char* name;
};
constexpr CommandName kCommandNames[] = {
    {protocol::kEnq, "greeting"},
    {protocol::kSettingLetter, "programmer setting"},
    {protocol::kSpeedChange, "speed change"},
    {protocol::kSetUp, "device set-up"},
    {protocol::kReadId[0], "ID read"},
    {protocol::kVerifyVoltages, "verify voltages"},
    {protocol::kUploadImage, "program upload"},
    {protocol::kWrite, "write"},
    {protocol::kVerify, "verify"},
    {protocol::kBlockSum, "block sum"},
    {protocol::kEndSums[0], "end of the sums"},
    {protocol::kRead, "read"},
    {protocol::kGoAhead[0], "go ahead"},
};

const char* commandName(char letter) {
  for (const CommandName& c : kCommandNames)
    if (c.letter == letter) return c.name;
  return nullptr;
}

bool printable(unsigned char c) {
  return c >= 0x20 && c < 0x7F;
}

// A whole command line: a known letter first and the carriage return last, with nothing but
// text between them where data bytes could pass for one (`strict`).
bool isCommandLine(const std::string& bytes, bool strict) {
  if (bytes.size() < 2 || bytes.size() > kReplySize || bytes.back() != kCr ||
      commandName(bytes[0]) == nullptr)
    return false;
  for (std::size_t i = 1; i + 1 < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == kCr || (strict && !printable(c))) return false;
  }
  return true;
}

// The commands that steer one under way instead of beginning another.
bool steersOnly(char letter) {
  return letter == protocol::kGoAhead[0] || letter == protocol::kEndSums[0];
}

}  // namespace

std::unique_ptr<LineTrace> LineTrace::open(const std::string& path, std::int64_t startNs,
                                           std::string& error, std::int64_t limit) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<LineTrace> trace(new LineTrace(fd, startNs, limit));
  trace->emit("# kt7 " KT7_VERSION
              " trace of the line: seconds since the start (monotonic clock), \"> \" from the "
              "PC to the programmer, \"< \" back, the bytes in hexadecimal and as text, and "
              "what they are");
  trace->flush();
  return trace;
}

LineTrace::LineTrace(int fd, std::int64_t startNs, std::int64_t limit)
    : fd_(fd), start_(startNs), limit_(limit) {}

LineTrace::~LineTrace() {
  endGroup();
  flush();
  ::close(fd_);
}

std::string LineTrace::stamp(std::int64_t at) const {
  const std::int64_t ns = at > start_ ? at - start_ : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%11.6f", static_cast<double>(ns) / 1e9);
  return text;
}

void LineTrace::emit(const std::string& line) {
  if (stopped_) return;
  const std::int64_t size = static_cast<std::int64_t>(line.size()) + 1;
  // The last line, that says why the trace ends, fits within the limit too.
  const std::string last =
      "# the trace stops here: it has reached its limit of " + std::to_string(limit_) + " bytes\n";
  if (written_ + size + static_cast<std::int64_t>(last.size()) > limit_) {
    stopped_ = true;
    written_ += static_cast<std::int64_t>(last.size());
    pending_ += last;
    flush();
    return;
  }
  written_ += size;
  pending_ += line;
  pending_ += '\n';
  if (pending_.size() >= kKeptBytes) flush();
}

void LineTrace::flush() {
  const char* p = pending_.data();
  std::size_t left = pending_.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full disk: what could not be written is dropped, the run goes on
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  pending_.clear();
}

std::string LineTrace::meaningOfCommand() const {
  if (lastCommand_.empty()) return "";
  const char* name = commandName(lastCommand_[0]);
  return name ? name : "";
}

void LineTrace::endGroup() {
  if (way_ == Way::kNone || group_.empty()) {
    way_ = Way::kNone;
    return;
  }
  const bool out = way_ == Way::kOut;
  const char first = lastCommand_.empty() ? 0 : lastCommand_[0];
  std::string meaning;
  if (out && isCommandLine(group_, dataOut())) {
    meaning = std::string("command: ") + commandName(group_[0]);
    if (group_[0] == protocol::kBlockSum)
      meaning = "command: block sum of block " + std::to_string(++sums_);
    else if (!steersOnly(group_[0]))
      sums_ = 0;
    if (!steersOnly(group_[0])) {
      lastCommand_ = group_;
      dataBytes_ = 0;
      block_ = 0;
      answered_ = false;
    }
  } else if (!out && first == protocol::kSpeedChange && group_.back() != kCr) {
    meaning = "speed test pattern";
  } else if (!out && first == protocol::kRead && answered_) {
    meaning = "data bytes " + std::to_string(dataBytes_) + "-" +
              std::to_string(dataBytes_ + static_cast<std::int64_t>(group_.size()) - 1) +
              " of the read, block " + std::to_string(block_ + 1);
    dataBytes_ += static_cast<std::int64_t>(group_.size());
  } else if (out && first == protocol::kRead && group_.size() == 1 &&
             protocol::isBlockLetter(group_[0])) {
    switch (group_[0]) {
      case protocol::kNextBlock:
        meaning = "block " + std::to_string(block_ + 1) + " taken";
        ++block_;
        break;
      case protocol::kBlockAgain:
        meaning = "block " + std::to_string(block_ + 1) + " asked again";
        break;
      case protocol::kEndBlocks:
        meaning = "end of the read";
        break;
      default:
        meaning = "read given up";
        break;
    }
  } else if (!out && group_.back() == kCr && group_.size() <= kReplySize) {
    meaning =
        first == protocol::kBlockSum ? "answer: sum of block " + std::to_string(sums_) : "answer";
    if (!lastCommand_.empty()) meaning += " to " + meaningOfCommand();
    answered_ = true;
  } else if (out && (first == protocol::kWrite || first == protocol::kVerify)) {
    meaning = "data bytes " + std::to_string(dataBytes_) + "-" +
              std::to_string(dataBytes_ + static_cast<std::int64_t>(group_.size()) - 1) +
              " of the " + meaningOfCommand();
    dataBytes_ += static_cast<std::int64_t>(group_.size());
  } else if (!out && group_.size() == 1 && first != 0) {
    meaning = "answer letter to " + meaningOfCommand();
  }
  for (std::size_t row = 0; row < group_.size(); row += kRowBytes) {
    std::string hex, text;
    for (std::size_t i = row; i < row + kRowBytes && i < group_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(group_[i]);
      char h[4];
      std::snprintf(h, sizeof h, "%02X ", c);
      hex += h;
      text += printable(c) ? static_cast<char>(c) : '.';
    }
    hex.resize(kRowBytes * 3, ' ');
    text = "|" + text + "|";
    text.resize(kRowBytes + 2, ' ');
    std::string line =
        (row == 0 ? stamp(groupAt_) : std::string(11, ' ')) + (out ? " > " : " < ") + hex + text;
    if (row == 0 && !meaning.empty()) line += "  " + meaning;
    emit(line);
  }
  group_.clear();
  way_ = Way::kNone;
}

void LineTrace::add(Way way, std::uint8_t byte, std::int64_t at) {
  if (stopped_) return;
  if (way != way_) {
    endGroup();
    way_ = way;
    groupAt_ = at;
  }
  group_ += static_cast<char>(byte);
  sinceWait_ = true;
  // A carriage return ends a command line or an answer, not data; a single steering letter of
  // a block read ends at once.
  const bool out = way == Way::kOut;
  const bool steering = out && !lastCommand_.empty() && lastCommand_[0] == protocol::kRead &&
                        group_.size() == 1 && protocol::isBlockLetter(byte);
  const bool data = out ? dataOut() : dataIn();
  if ((byte == kCr && !data) || steering || group_.size() >= kGroupBytes) endGroup();
}

bool LineTrace::dataOut() const {
  return !lastCommand_.empty() &&
         (lastCommand_[0] == protocol::kWrite || lastCommand_[0] == protocol::kVerify);
}

bool LineTrace::dataIn() const {
  return !lastCommand_.empty() && lastCommand_[0] == protocol::kRead && answered_;
}

void LineTrace::sent(std::uint8_t byte, std::int64_t at) {
  add(Way::kOut, byte, at);
}

void LineTrace::received(std::uint8_t byte, std::int64_t at) {
  add(Way::kIn, byte, at);
}

void LineTrace::note(const std::string& text, std::int64_t at) {
  endGroup();
  emit(stamp(at) + " # " + text);
}

void LineTrace::beforeWait(std::int64_t at) {
  if (sinceWait_) {
    endGroup();
    emit(stamp(at) + " # waits");
    sinceWait_ = false;
  }
  flush();
}

}  // namespace kt7
