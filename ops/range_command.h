#pragma once
// The command line of a range operation: its letter, the start and end as six hexadecimal
// digits each, and a suffix ("c" for a block sum that more blocks follow).
#include <cstdint>
#include <cstdio>

namespace kt7 {

struct RangeCommand {
  char text[24];
};

inline RangeCommand rangeCommand(char letter, std::int64_t start, std::int64_t end,
                                 const char* suffix = "") {
  RangeCommand c;
  std::snprintf(c.text, sizeof c.text, "%c%06lX%06lX%s", letter,
                static_cast<unsigned long>(start & 0xFFFFFFFF),
                static_cast<unsigned long>(end & 0xFFFFFFFF), suffix);
  return c;
}

}  // namespace kt7
