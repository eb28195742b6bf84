#pragma once
// Report names made from a template, and report files written once: a report that exists is
// never replaced, so that no chip's record can hide another's.
//   {serial} the chip's serial number (or "none"), {host}, {time} UTC to the millisecond
//   (20270104T124142.123Z), {pid}, {chip} the chip's number in the run.
#include <cstdint>
#include <string>

namespace kt7 {

struct ReportNameParts {
  std::string serial;
  std::string host;
  std::int64_t utcMs = 0;
  long pid = 0;
  int chip = 0;
};

std::string expandReportName(const std::string& pattern, const ReportNameParts& parts);
// True when each chip of a run gets its own name from `pattern`.
bool namesEachChip(const std::string& pattern);
// Writes `content` as a new file at `path` (its folders made as needed): false with `error` set
// when the name is taken or the file cannot be written; a file that was there stays as it was.
bool writeNewFile(const std::string& path, const std::string& content, std::string& error);

}  // namespace kt7
