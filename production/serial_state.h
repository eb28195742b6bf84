#pragma once
// The state file that several kt7 processes share for one sequence of serial numbers: the
// format the numbers take (address, width, format of --serial) and the job they belong to, the
// next number never given out, the numbers given back (never sent to a chip), which are given
// out first, and the numbers held by a run under way (with its host, process and time; a run
// that was killed leaves its number there, never to be given out again). Every change is made
// under the file's lock and written whole by rename; the last line says the file is whole.
//
//   # kt7 serial numbers
//   format 3FFF0,4,le
//   job board-A
//   next 1003
//   free 1001
//   reserved 1002 station-2 4711 1700000000
//   end
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/production_options.h"

namespace kt7 {

// What became of a number that was reserved for a chip.
enum class SerialOutcome {
  kUsed,   // the chip passed
  kSpent,  // its bytes may be on a chip that failed: never given out again
  kFreed,  // it never reached a chip: given out again
};

// The files larger than this are not state files.
inline constexpr std::size_t kSerialFileLimit = 64 * 1024;

// $XDG_STATE_HOME/kt7/serial, else ~/.local/state/kt7/serial.
std::string defaultSerialFile(
    const std::function<std::optional<std::string>(const std::string&)>& env);
// "3FFF0,4,le": the format line's value for `numbering`.
std::string serialFormatText(const SerialNumbering& numbering);
// The state file can be used for `numbering` and `job`: made (with that format and job) when
// absent, else read and checked whole. False with `error` naming the line and the reason.
bool checkSerialFile(const std::string& path, const SerialNumbering& numbering,
                     const std::string& job, std::string& error);
// Takes a number for the next chip and records it as held by this process: the lowest free one
// not below FIRST, else the next one (at least FIRST). False with `error` set; the file is then
// left as it was.
bool reserveSerialNumber(const std::string& path, const SerialNumbering& numbering,
                         const std::string& job, std::uint64_t& number, std::string& error);
// The chip's number is no longer held: used and spent ones are done with, a freed one goes back.
bool settleSerialNumber(const std::string& path, std::uint64_t number, SerialOutcome outcome,
                        std::string& error);

}  // namespace kt7
