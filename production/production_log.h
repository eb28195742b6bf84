#pragma once
// The log of programmed chips (--log=FILE): one CSV line per chip, appended under the file's
// lock so that the lines of several kt7 processes never mix, each on the disk before the next.
//   time,port,part,serial,sha256,result,reason
//   2024-05-01T10:20:30Z,/dev/ttyUSB0,AM29F002BT,1001,3f0c...,ok,
//   2024-05-01T10:21:02Z,/dev/ttyUSB0,AM29F002BT,,,failed,"ID check failed: ..."
#include <cstdint>
#include <string>

namespace kt7 {

struct ChipLogLine {
  std::int64_t unixTime = 0;  // seconds
  std::string port;           // the device of the line
  std::string part;
  std::string serial;  // empty without --serial
  std::string sha256;  // of the range written
  std::string result;  // "ok" or "failed"
  std::string reason;  // why it failed; empty when it passed
};

// A field quoted as CSV wants it when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);
// Appends `line` (and `header` first, to an empty file) under the file's lock, in one write,
// and syncs it to the disk; anything but a regular file is refused. False with `error` set.
bool appendLogLine(const std::string& path, const char* header, const std::string& line,
                   std::string& error);
// Appends the line (and the header first, to an empty file) and syncs it to the disk: false
// with `error` set.
bool appendChipLog(const std::string& path, const ChipLogLine& line, std::string& error);

}  // namespace kt7
