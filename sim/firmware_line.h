#pragma once
// What the simulated firmware drives on its side of the line. The wire to the PC implements it
// with a time model; a pseudo-terminal implements it in real time and ignores what it cannot
// carry (speeds, modem lines).
#include <cstddef>
#include <cstdint>

namespace kt7::sim {

class FirmwareLine {
 public:
  virtual ~FirmwareLine() = default;
  // Queues bytes for the PC, sent one after another from `at` on (after whatever is queued);
  // returns the time when the last of them will have gone out.
  virtual std::int64_t send(const std::uint8_t* bytes, std::size_t count, std::int64_t at) = 0;
  // Drops the queued bytes whose sending has not begun by `at`.
  virtual void flushOutput(std::int64_t at) = 0;
  // The programmer's own speed (115,200 / divisor bits per second) from `at` on; bytes already
  // queued keep the speed they were queued at.
  virtual void setSpeed(std::uint16_t divisor, std::int64_t at) = 0;
  virtual void setClearToSend(bool on, std::int64_t at) = 0;
  virtual void setCarrier(bool on, std::int64_t at) = 0;
  // The last byte queued arrives with a parity error; a line that cannot carry one ignores it.
  virtual void markLineError(std::int64_t /*at*/) {}
  // How many bytes of a read the firmware queues at a time: few, so that it pauses within a few
  // bytes when the PC drops RTS; a line that cannot carry RTS, or one in real time where each
  // of the program's wake-ups costs far more than the bytes, takes a block's worth.
  virtual std::uint32_t streamChunk() const { return 4; }
  // The bytes that would reach the PC after `from` and before `from + ns` reach it at `from +
  // ns`, all at once, as they reach a program that was stopped meanwhile. They have been sent:
  // flushOutput cannot recall them. With `input`, the programmer itself is stopped: the bytes
  // the PC sends meanwhile reach it at `from + ns` too, after what it sent.
  virtual void holdDelivery(std::int64_t from, std::int64_t ns, bool input) = 0;
  // The bytes queued from now on reach the PC in groups, at the multiples of `ns` (0: each as
  // it is complete), as a USB adapter's latency timer hands them over.
  virtual void handOverInGroups(std::int64_t ns) = 0;
};

}  // namespace kt7::sim
