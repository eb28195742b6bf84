#pragma once
// What a load met, whatever the file's format, and the lines that tell the operator why a load
// failed, left data out, or read a file otherwise than its name suggests. The load dialog writes
// them to standard error (kept while the screen is up, like every such line).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/dos_names.h"
#include "files/record_reader.h"

namespace kt7 {

struct LoadOutcome {
  FileFormat format = FileFormat::kBinary;
  int result = 0;           // the loader's
  RecordReport records;     // the record formats
  std::int32_t offset = 0;  // binary: the buffer address of the file's first byte
  std::int32_t count = 0;   // binary: the bytes stored
  bool ignored = false;     // binary: the file held more than fits the buffer

  // Data outside the buffer were left out.
  bool dataIgnored() const { return ignored || records.ignoredRecords > 0; }
  // A bad record ended the load.
  bool badRecord() const {
    return format != FileFormat::kBinary && records.end == RecordReport::End::kBadRecord;
  }
};

// The lines for the file `name` (each "kt7: ..." without its line feed); none for a load that
// went as the file asked.
std::vector<std::string> loadReasons(std::string_view name, const LoadOutcome& outcome,
                                     bool lenient);

}  // namespace kt7
