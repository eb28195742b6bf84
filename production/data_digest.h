#pragma once
// CRC-32 and SHA-256 of the data an operation concerned: a run of buffer bytes, the lane bytes
// of a chip step's range, or bytes in memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/chip_step.h"
#include "core/run_record.h"

namespace kt7 {

struct Kt7;

// Adds bytes up into a digest; the library's context is owned and freed with it.
class DigestBuilder {
 public:
  DigestBuilder();
  ~DigestBuilder();
  DigestBuilder(const DigestBuilder&) = delete;
  DigestBuilder& operator=(const DigestBuilder&) = delete;

  void add(const std::uint8_t* bytes, std::size_t count);
  DataDigest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::int64_t bytes_ = 0;
  unsigned long crc_;
};

DataDigest digestOf(const std::uint8_t* bytes, std::size_t count);
// The buffer bytes from `first` to `last` (both included; none when last < first).
DataDigest digestOfBuffer(const Kt7& kt, std::int64_t first, std::int64_t last);
// The buffer bytes a data step moves to or from the chip, in the order they go over the line.
DataDigest digestOfStep(const Kt7& kt, const ChipStep& step);
// CRC-32 as eight upper-case hexadecimal digits.
std::string crcText(std::uint32_t crc);

}  // namespace kt7
