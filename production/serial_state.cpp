/*
 * Runs each change of the state file as one cycle: updateState() locks the file, parseState()
 * turns its text into a SerialState, a callback changes that, and stateText() writes the whole of
 * it anew. The public calls on the file differ mainly in their callback. checkSerialFile() and
 * reserveSerialNumber() first make a missing file; settleSerialNumber() does not. parseState()
 * refuses lines it does not know, so a new kind of line needs a change in both it and stateText().
 */
#include "production/serial_state.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "production/state_files.h"

namespace kt7 {
namespace {

struct SerialState {
  std::string format;
  std::string job;
  std::uint64_t next = 0;  // 0: no number given out yet
  std::set<std::uint64_t> free;
  std::map<std::uint64_t, std::string> reserved;  // the holder: host, process, time
};

const char kNewSequence[] =
    " (to start a new sequence, name a new --serial-file; the file is not mended)";

bool parseNumber(const std::string& text, std::uint64_t& n) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The state in `text`, or false with `error` naming the line and why it cannot be.
bool parseState(const std::string& path, const std::string& text, SerialState& state,
                std::string& error) {
  if (text.empty()) {
    error = path + ": empty, not a serial number file of kt7" + kNewSequence;
    return false;
  }
  std::istringstream in(text);
  std::string line;
  bool haveNext = false, ended = false;
  // Compared with `next` only after the loop, since the "next" line may come after these numbers.
  std::vector<std::pair<int, std::uint64_t>> listed;  // free and reserved, with their lines
  auto bad = [&](int number, const std::string& why) {
    error = path + ":" + std::to_string(number) + ": " + why + kNewSequence;
    return false;
  };
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string key;
    if (!(words >> key) || key.starts_with("#")) continue;
    if (ended) return bad(number, "a line after \"end\"");
    std::vector<std::string> values;
    for (std::string v; words >> v;) values.push_back(v);
    // A format, job or next line is taken once: a second one matches no branch and ends in the
    // refusal at the bottom.
    if (key == "end" && values.empty()) {
      ended = true;
    } else if (key == "format" && values.size() == 1 && state.format.empty()) {
      state.format = values[0];
    } else if (key == "job" && values.size() == 1 && state.job.empty()) {
      state.job = values[0];
    } else if (key == "next" && values.size() == 1 && !haveNext) {
      if (!parseNumber(values[0], state.next)) return bad(number, "not a number: " + values[0]);
      haveNext = true;
    } else if (key == "free") {
      for (const std::string& v : values) {
        std::uint64_t n = 0;
        if (!parseNumber(v, n)) return bad(number, "not a number: " + v);
        if (!state.free.insert(n).second) return bad(number, v + " is listed twice");
        listed.emplace_back(number, n);
      }
    } else if (key == "reserved" && values.size() == 4) {
      std::uint64_t n = 0;
      if (!parseNumber(values[0], n)) return bad(number, "not a number: " + values[0]);
      if (state.free.count(n) ||
          !state.reserved.emplace(n, values[1] + " " + values[2] + " " + values[3]).second)
        return bad(number, values[0] + " is listed twice");
      listed.emplace_back(number, n);
    } else {
      return bad(number, "not a line of a serial number file: " + line);
    }
  }
  // Without this a file cut in the middle of "next 1003" could pass as "next 100", and numbers
  // would be given out a second time.
  if (!ended) return bad(number, "the file ends before its \"end\" line (cut off)");
  if (!haveNext) return bad(number, "no \"next\" line");
  if (state.format.empty()) return bad(number, "no \"format\" line");
  // With next at 1003, a free 1002 is fine and a free 1003 is refused: reserveSerialNumber() could
  // otherwise give it out twice, once from each source.
  for (const auto& [at, n] : listed)
    if (n >= state.next)
      return bad(at, std::to_string(n) + " is at or past next (" + std::to_string(state.next) +
                         "): it was never given out");
  return true;
}

std::string stateText(const SerialState& state) {
  std::string text =
      "# kt7 serial numbers: their format, the next one, those given back and "
      "those held by a run\nformat " +
      state.format + "\n";
  // An empty job has no line, because parseState() wants exactly one word after the key; reading
  // such a file gives the empty job back.
  if (!state.job.empty()) text += "job " + state.job + "\n";
  text += "next " + std::to_string(state.next) + "\nfree";
  for (std::uint64_t n : state.free) text += " " + std::to_string(n);
  text += "\n";
  for (const auto& [n, holder] : state.reserved)
    text += "reserved " + std::to_string(n) + " " + holder + "\n";
  return text + "end\n";
}

std::string holderText() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0) host[0] = '?';
  // parseState() wants four values on a reserved line, so the host must stay one word; an empty
  // name has become "?" above for the same reason.
  for (char* c = host; *c; ++c)
    if (*c == ' ') *c = '_';
  return std::string(host) + " " + std::to_string(::getpid()) + " " +
         std::to_string(static_cast<long long>(std::time(nullptr)));
}

// Refused unless the state is of this format and job.
bool matches(const std::string& path, const SerialState& state, const SerialNumbering& numbering,
             const std::string& job, std::string& error) {
  // This text covers address, width and format but not FIRST, so a later run may use another FIRST
  // on the same file.
  const std::string format = serialFormatText(numbering);
  if (state.format != format) {
    error =
        path + ": the numbers are of --serial format " + state.format + ", this run's is " + format;
    return false;
  }
  if (state.job != job) {
    error = path + ": the numbers are of job \"" + state.job + "\", this run's is \"" + job + "\"";
    return false;
  }
  return true;
}

// A new file with the format and the job, made whole under a temporary name and linked to
// `path` only where no file is (another process may make it at the same moment).
bool makeStateFile(const std::string& path, const SerialNumbering& numbering,
                   const std::string& job, std::string& error) {
  if (::access(path.c_str(), F_OK) == 0) return true;
  if (!makeParentFolders(path, error)) return false;
  SerialState state;
  state.format = serialFormatText(numbering);
  state.job = job;
  std::string ignored;
  // A failure here may only mean that another process was first, so its message is held back until
  // the file is found to be still absent. Whether that other file fits is for matches() to say,
  // under the lock.
  if (replaceFile(path, stateText(state), ignored, true)) return true;
  if (::access(path.c_str(), F_OK) == 0) return true;
  error = ignored;
  return false;
}

// The state under its lock, changed by `change` and written back when it returns true.
template <typename Change>
bool updateState(const std::string& path, std::string& error, Change change) {
  // Held to the end of the function, so that another process taking the lock cannot change the
  // file between the read and the replacement.
  OwnedFd lock;
  if (!lockFile(path, lock, error)) return false;
  std::string text;
  bool tooLarge = false;
  if (!readAllOf(lock.get(), text, error, kSerialFileLimit, tooLarge)) {
    error = path + ": " + error;
    return false;
  }
  if (tooLarge) {
    error = path + ": larger than 64 KiB, not a serial number file of kt7";
    return false;
  }
  SerialState state;
  if (!parseState(path, text, state, error)) return false;
  bool write = true;
  // `change` returns false to give up, having set `error` itself, and the file stays untouched; it
  // clears `write` to succeed without writing.
  if (!change(state, write)) return false;
  if (!write) return true;
  // The lock goes with the descriptor, after the new file has taken the name.
  return replaceFile(path, stateText(state), error);
}

}  // namespace

std::string defaultSerialFile(
    const std::function<std::optional<std::string>(const std::string&)>& env) {
  if (auto state = env("XDG_STATE_HOME"); state && !state->empty()) return *state + "/kt7/serial";
  return env("HOME").value_or("") + "/.local/state/kt7/serial";
}

std::string serialFormatText(const SerialNumbering& numbering) {
  // Indexed by the enum's value, so the order here must be that of SerialFormat. matches()
  // compares the result as text: another spelling would make existing files be refused.
  static const char* const kNames[] = {"le", "be", "bcd", "ascii"};
  char address[16];
  std::snprintf(address, sizeof address, "%X", static_cast<unsigned>(numbering.address));
  return std::string(address) + "," + std::to_string(numbering.width) + "," +
         kNames[static_cast<int>(numbering.format)];
}

bool checkSerialFile(const std::string& path, const SerialNumbering& numbering,
                     const std::string& job, std::string& error) {
  if (!makeStateFile(path, numbering, job, error)) return false;
  return updateState(path, error, [&](SerialState& state, bool& write) {
    write = false;
    return matches(path, state, numbering, job, error);
  });
}

bool reserveSerialNumber(const std::string& path, const SerialNumbering& numbering,
                         const std::string& job, std::uint64_t& number, std::string& error) {
  if (!makeStateFile(path, numbering, job, error)) return false;
  return updateState(path, error, [&](SerialState& state, bool&) {
    if (!matches(path, state, numbering, job, error)) return false;
    // With 1001 and 1005 free and FIRST 1002 this finds 1005, and 1001 stays free.
    auto it = state.free.lower_bound(numbering.first);
    if (it != state.free.end()) {
      number = *it;
      state.free.erase(it);
    } else {
      // A next of 1003 and FIRST 2000 give 2000 and a new next of 2001; the numbers between are
      // skipped for good.
      number = std::max(state.next, numbering.first);
      // The largest value is not given out, because `next` would wrap round to 0.
      if (number == UINT64_MAX) {
        error = path + ": the serial numbers have run out";
        return false;
      }
      state.next = number + 1;
    }
    // Goes into the file before the caller gets the number, so a run killed later leaves it held.
    // `number` counts only when the call returns true.
    state.reserved[number] = holderText();
    return true;
  });
}

bool settleSerialNumber(const std::string& path, std::uint64_t number, SerialOutcome outcome,
                        std::string& error) {
  return updateState(path, error, [&](SerialState& state, bool&) {
    // Used and spent numbers just vanish from the file: being below `next` and not in `free`, they
    // are out of reserveSerialNumber()'s reach.
    state.reserved.erase(number);
    if (outcome == SerialOutcome::kFreed) state.free.insert(number);
    return true;
  });
}

}  // namespace kt7
