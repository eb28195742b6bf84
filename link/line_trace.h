#pragma once
// --trace=FILE: every byte on the line each way, as readable lines with a monotonic time stamp,
// for a bug report. A line of the trace holds up to 16 bytes of one direction ("> " from the PC
// to the programmer, "< " back), in hexadecimal and as text, and what they are where the
// protocol says it: a command and its name, an answer, the data bytes of a write or a verify,
// a data block of a block-mode read and the letter that takes it or asks for it again, the sum
// of a block. Lines beginning with "#" frame them: the operations, the speed changes, the
// breaks, the waits. The text is kept in memory and written out before every wait, so that a
// crash or a kill loses nothing that came before the last wait; at kTraceLimitBytes the trace
// says so and stops.
#include <cstdint>
#include <memory>
#include <string>

namespace kt7 {

inline constexpr std::int64_t kTraceLimitBytes = 64 * 1024 * 1024;

class LineTrace {
 public:
  // Opens (and empties) `path`: nullptr with `error` set when it cannot. The trace stops at
  // `limit` bytes.
  static std::unique_ptr<LineTrace> open(const std::string& path, std::int64_t startNs,
                                         std::string& error, std::int64_t limit = kTraceLimitBytes);
  ~LineTrace();
  LineTrace(const LineTrace&) = delete;
  LineTrace& operator=(const LineTrace&) = delete;

  // A byte sent to the programmer, or received from it, at clock time `at`.
  void sent(std::uint8_t byte, std::int64_t at);
  void received(std::uint8_t byte, std::int64_t at);
  // A framing line ("# ..."): an operation, a speed change, a break.
  void note(const std::string& text, std::int64_t at);
  // The program is about to wait: the bytes so far end their line, and all goes to the file.
  void beforeWait(std::int64_t at);
  // Everything kept goes to the file now.
  void flush();

 private:
  enum class Way { kNone, kOut, kIn };
  LineTrace(int fd, std::int64_t startNs, std::int64_t limit);
  void add(Way way, std::uint8_t byte, std::int64_t at);
  void endGroup();
  void emit(const std::string& line);
  std::string stamp(std::int64_t at) const;
  std::string meaningOfCommand() const;
  // The bytes that go out are a write's or a verify's data; those that come in a read's.
  bool dataOut() const;
  bool dataIn() const;

  int fd_;
  std::int64_t start_;
  std::int64_t limit_;
  std::string pending_;       // text not yet written
  std::int64_t written_ = 0;  // bytes the file holds, and the pending text
  bool stopped_ = false;      // the limit was reached
  bool sinceWait_ = false;    // bytes came or went since the last wait line

  // The group of bytes of one way being gathered into a line.
  Way way_ = Way::kNone;
  std::int64_t groupAt_ = 0;
  std::string group_;
  // What the protocol is doing, from the bytes: the command line under way from the PC, the
  // last whole command, and the count of data bytes and blocks since it.
  std::string command_;
  std::string lastCommand_;
  std::int64_t dataBytes_ = 0;
  int block_ = 0;
  int sums_ = 0;
  bool answered_ = false;  // the command's answer line has come
};

}  // namespace kt7
