#include "production/serial_state.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>
#include <sstream>
#include <vector>

#include "production/state_files.h"

namespace kt7 {
namespace {

struct SerialState {
  std::uint64_t next = 0;  // 0: no number given out yet
  std::set<std::uint64_t> free;
};

bool parseState(const std::string& text, SerialState& state) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    if (!(words >> key) || key.starts_with("#")) continue;
    std::string value;
    std::vector<std::uint64_t> numbers;
    while (words >> value) {
      std::uint64_t n = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || end != value.data() + value.size()) return false;
      numbers.push_back(n);
    }
    if (key == "next" && numbers.size() == 1)
      state.next = numbers[0];
    else if (key == "free")
      state.free.insert(numbers.begin(), numbers.end());
    else
      return false;
  }
  return true;
}

std::string stateText(const SerialState& state) {
  std::string text = "# kt7 serial numbers: the next one, and those of failed chips\nnext " +
                     std::to_string(state.next) + "\nfree";
  for (std::uint64_t n : state.free) text += " " + std::to_string(n);
  return text + "\n";
}

// The state under its lock, changed by `change` and written back when it returns true.
template <typename Change>
bool updateState(const std::string& path, std::string& error, Change change) {
  OwnedFd lock;
  if (!lockFile(path, lock, error)) return false;
  std::string text;
  if (!readAllOf(lock.get(), text, error)) {
    error = path + ": " + error;
    return false;
  }
  SerialState state;
  if (!parseState(text, state)) {
    error = path + ": not a serial number state file of kt7";
    return false;
  }
  if (!change(state)) return false;
  // The lock goes with the descriptor, after the new file has taken the name.
  return replaceFile(path, stateText(state), error);
}

}  // namespace

std::string defaultSerialFile(
    const std::function<std::optional<std::string>(const std::string&)>& env) {
  if (auto state = env("XDG_STATE_HOME"); state && !state->empty()) return *state + "/kt7/serial";
  return env("HOME").value_or("") + "/.local/state/kt7/serial";
}

bool reserveSerialNumber(const std::string& path, std::uint64_t first, std::uint64_t& number,
                         std::string& error) {
  return updateState(path, error, [&](SerialState& state) {
    auto it = state.free.lower_bound(first);
    if (it != state.free.end()) {
      number = *it;
      state.free.erase(it);
      return true;
    }
    number = std::max(state.next, first);
    if (number == UINT64_MAX) {
      error = path + ": the serial numbers have run out";
      return false;
    }
    state.next = number + 1;
    return true;
  });
}

bool freeSerialNumber(const std::string& path, std::uint64_t number, std::string& error) {
  return updateState(path, error, [&](SerialState& state) {
    state.free.insert(number);
    return true;
  });
}

}  // namespace kt7
