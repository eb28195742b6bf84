// The firmware's blank check ("B", then "Y"), erase ("E"), sector protection ("%", "&") and the
// greeting faults before them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/firmware.h"

namespace kt7::sim {
namespace {

using protocol::kNak;
constexpr std::int64_t kNsPerMs = 1'000'000;
// The first firmware that knows sector protection.
constexpr int kProtectFirmware = 38;

bool isUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

std::uint32_t hexField(std::string_view text) {
  std::uint32_t v = 0;
  for (char c : text) v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  return v;
}

// A command letter, two addresses of six digits, and then one of `suffixes` or nothing (an empty
// `suffixes` takes none).
bool parseRange(std::string_view line, std::string_view suffixes, std::uint32_t& first,
                std::uint32_t& last, char& suffix) {
  if (line.size() != 13 && line.size() != 14) return false;
  for (char c : line.substr(1, 12))
    if (!isUpperHex(c)) return false;
  suffix = line.size() == 14 ? line[13] : 0;
  if (suffix != 0 && suffixes.find(suffix) == std::string_view::npos) return false;
  first = hexField(line.substr(1, 6));
  last = hexField(line.substr(7, 6));
  return true;
}

using Region = std::pair<std::uint32_t, std::uint32_t>;

// The parts of [first, last] that each sector it touches holds; whole sectors when `whole`.
std::vector<Region> regionsOf(const Sectors& sectors, std::uint32_t first, std::uint32_t last,
                              bool whole) {
  std::vector<Region> regions;
  for (std::uint32_t s = sectors.of(first); s <= sectors.of(last); ++s) {
    Region r{sectors.first(s), sectors.last(s)};
    if (!whole) r = {std::max(r.first, first), std::min(r.second, last)};
    regions.push_back(r);
  }
  return regions;
}

std::string addressText(const char* format, std::uint32_t address, unsigned byte = 0) {
  char text[48];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(address), byte);
  return text;
}

}  // namespace

std::uint32_t sectorCountOfCode(std::string_view code) {
  if (code.size() < 8) return 1;
  auto digit = [](char c) {
    int u = static_cast<unsigned char>(c);
    return u < 'A' ? u - '0' : u - 'A' + 10;
  };
  int count = digit(code[6]) * 16 + digit(code[7]);
  return count <= 0 ? 1 : static_cast<std::uint32_t>(count);
}

bool erasableCode(std::string_view code) {
  if (code.size() < 20) return false;
  return hexField(code.substr(0, 2)) >= 0xA0 || code[19] == '@';
}

// The commands' bodies; a friend of Firmware, so that they answer on its line and timers.
struct EraseCommands {
  enum class Kind { kErase, kProtect, kUnprotect };
  // An operation that sends one "e" per region, a step apart, and then its final line.
  struct Run {
    Kind kind;
    std::vector<Region> regions;
    std::int64_t stepNs;
  };

  static void sendBytes(Firmware& fw, std::string_view bytes, std::int64_t at) {
    if (fw.silent_) return;
    fw.line_.send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), at);
  }
  // The final letter and the rest of its line; a cut line stops after the letter.
  static void finalLine(Firmware& fw, char letter, const std::string& rest, bool cut,
                        std::int64_t at) {
    if (cut)
      sendBytes(fw, std::string(1, letter), at);
    else
      fw.reply(std::string(1, letter) + rest, at);
  }

  // The type code of the last set-up; -1 before the first one.
  static int typeCode(const Firmware& fw) {
    const std::string& code = fw.parameterCode_;
    return code.empty() ? -1 : static_cast<int>(hexField(code.substr(0, 2)));
  }
  static bool erasable(const Firmware& fw) { return erasableCode(fw.parameterCode_); }
  static bool inChip(const Firmware& fw, std::uint32_t first, std::uint32_t last) {
    return first <= last && last < fw.chip_.size();
  }
  static Sectors sectors(const Firmware& fw) {
    return {fw.chip_.size(), sectorCountOfCode(fw.parameterCode_)};
  }

  static void blankCheck(Firmware& fw, std::string_view line, std::int64_t at) {
    std::uint32_t first = 0, last = 0;
    char suffix = 0;
    if (!parseRange(line, "", first, last, suffix) || !inChip(fw, first, last)) {
      fw.refusal(at);
      return;
    }
    if (!fw.accept(line, at)) return;
    fw.erase_ = {true, first, last};
  }

  static void blankGoAhead(Firmware& fw, std::int64_t at) {
    const std::uint32_t first = fw.erase_.blankFirst, last = fw.erase_.blankLast;
    std::uint32_t a = first;
    while (a <= last && fw.chip_.read(a) == 0xFF) ++a;
    const bool blank = a > last;
    // The check reads up to the first byte that is not erased.
    const std::int64_t checked = std::int64_t{blank ? last : a} - first + 1;
    const std::int64_t work = checked * fw.options_.blankNsPerByte;
    fw.chipWorkNs_ += work;
    const std::int64_t done = at + work;
    std::string rest = blank ? "" : addressText("%06X %02X", a, fw.chip_.read(a));
    char letter = blank ? fw.options_.blankLetter : protocol::kFailedN;
    fw.schedule(done, [&fw, letter, rest](std::int64_t t) {
      finalLine(fw, letter, rest, fw.options_.cutBlank, t);
    });
  }

  static void erase(Firmware& fw, std::string_view line, std::int64_t at) {
    std::uint32_t first = 0, last = 0;
    char suffix = 0;
    const char suffixes[] = {protocol::kEraseSectors[0], protocol::kEraseChip[0], 0};
    if (!parseRange(line, suffixes, first, last, suffix)) {
      fw.refusal(at);
      return;
    }
    const bool cut = fw.options_.cutErase;
    if (!erasable(fw)) {
      finalLine(fw, protocol::kFailedN, "Device can not be erased", cut, at);
      return;
    }
    if (!inChip(fw, first, last)) {
      finalLine(fw, protocol::kFailedN, "Address out of range", cut, at);
      return;
    }
    std::vector<Region> regions;
    const std::uint32_t size = fw.chip_.size();
    if (suffix == protocol::kEraseChip[0])
      regions = regionsOf({size, kWholeChipEraseSteps}, 0, size - 1, true);
    else
      regions = regionsOf(sectors(fw), first, last, suffix == protocol::kEraseSectors[0]);
    // A protected sector anywhere in the way stops the erase before it begins.
    if (auto p = fw.chip_.firstProtected(regions.front().first, regions.back().second)) {
      finalLine(fw, protocol::kFailedF, addressText("%06X Sector protected", *p), cut, at);
      return;
    }
    start(fw, Run{Kind::kErase, std::move(regions), fw.options_.eraseStepMs * kNsPerMs}, at);
  }

  static void protect(Firmware& fw, std::string_view line, std::int64_t at) {
    std::uint32_t first = 0, last = 0;
    char suffix = 0;
    if (fw.options_.firmwareVersion < kProtectFirmware ||
        !parseRange(line, "", first, last, suffix)) {
      fw.refusal(at);
      return;
    }
    const bool cut = fw.options_.cutProtect;
    const int type = typeCode(fw);
    if (type < 0xE8 || type > 0xEA) {
      finalLine(fw, protocol::kFailedN, "No sector protection on this device", cut, at);
      return;
    }
    if (!inChip(fw, first, last)) {
      finalLine(fw, protocol::kFailedN, "Address out of range", cut, at);
      return;
    }
    if (fw.options_.protectFail != 0) {
      finalLine(fw, fw.options_.protectFail, addressText("%06X Protection failed", first), cut, at);
      return;
    }
    Kind kind = line[0] == protocol::kProtect ? Kind::kProtect : Kind::kUnprotect;
    start(
        fw,
        Run{kind, regionsOf(sectors(fw), first, last, true), fw.options_.protectStepMs * kNsPerMs},
        at);
  }

  static void start(Firmware& fw, Run run, std::int64_t at) {
    fw.chipWorkNs_ += static_cast<std::int64_t>(run.regions.size()) * run.stepNs;
    auto shared = std::make_shared<const Run>(std::move(run));
    fw.schedule(at + shared->stepNs, [&fw, shared](std::int64_t t) { step(fw, shared, 0, t); });
  }

  // Step k: its region done, its "e" sent; after the last one the final line.
  static void step(Firmware& fw, const std::shared_ptr<const Run>& run, std::size_t k,
                   std::int64_t at) {
    const auto [first, last] = run->regions[k];
    switch (run->kind) {
      case Kind::kErase:
        if (!fw.options_.noErase) fw.chip_.erase(first, last);
        break;
      case Kind::kProtect:
      case Kind::kUnprotect:
        fw.chip_.setProtected(first, last, run->kind == Kind::kProtect);
        break;
    }
    const bool stray = fw.options_.strayEvent && *fw.options_.strayEvent == static_cast<int>(k + 1);
    sendBytes(fw, std::string(1, static_cast<char>(stray ? kStrayEventByte : protocol::kEvent)),
              at);
    if (k + 1 < run->regions.size()) {
      fw.schedule(at + run->stepNs, [&fw, run, k](std::int64_t t) { step(fw, run, k + 1, t); });
      return;
    }
    finish(fw, *run, at);
  }

  static void finish(Firmware& fw, const Run& run, std::int64_t at) {
    if (run.kind != Kind::kErase) {
      finalLine(fw, protocol::kDoneG, "", fw.options_.cutProtect, at);
      return;
    }
    // The device checks its work: a byte that stayed is named with what it holds.
    for (const auto& [first, last] : run.regions) {
      for (std::uint32_t a = first; a <= last; ++a) {
        if (fw.chip_.read(a) != 0xFF) {
          finalLine(fw, protocol::kFailedF, addressText("%06X FF %02X", a, fw.chip_.read(a)),
                    fw.options_.cutErase, at);
          return;
        }
      }
    }
    finalLine(fw, protocol::kDoneG, "", fw.options_.cutErase, at);
  }
};

bool Firmware::handleEraseCommand(std::string_view line, std::int64_t at) {
  // The go-ahead counts only as the very next line after the blank check's echo.
  const bool goAhead = erase_.blankPending && line == protocol::kGoAhead;
  erase_.blankPending = false;
  if (goAhead) {
    EraseCommands::blankGoAhead(*this, at);
    return true;
  }
  if (line.empty()) return false;
  switch (line[0]) {
    case protocol::kBlankCheck:
      EraseCommands::blankCheck(*this, line, at);
      return true;
    case protocol::kErase:
      EraseCommands::erase(*this, line, at);
      return true;
    case protocol::kProtect:
    case protocol::kUnprotect:
      EraseCommands::protect(*this, line, at);
      return true;
    default:
      return false;
  }
}

bool Firmware::greetingFault(std::int64_t at) {
  for (const GreetingFault& f : options_.greetingFaults) {
    if (f.greeting != greetings_) continue;
    if (f.nak) reply(std::string(1, kNak), at);
    return true;
  }
  return false;
}

}  // namespace kt7::sim
