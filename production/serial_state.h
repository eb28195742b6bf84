#pragma once
// The state file that several kt7 processes share for one sequence of serial numbers: the next
// number never given out and the numbers of failed chips, which are given out first. Every
// change is made under the file's lock and written whole by rename.
//
//   next 1003
//   free 1001
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kt7 {

// $XDG_STATE_HOME/kt7/serial, else ~/.local/state/kt7/serial.
std::string defaultSerialFile(
    const std::function<std::optional<std::string>(const std::string&)>& env);
// Takes a number for the next chip: the lowest free one not below `first`, else the next one
// (at least `first`). False with `error` set; the file is then left as it was.
bool reserveSerialNumber(const std::string& path, std::uint64_t first, std::uint64_t& number,
                         std::string& error);
// A failed chip's number goes back to the free numbers.
bool freeSerialNumber(const std::string& path, std::uint64_t number, std::string& error);

}  // namespace kt7
