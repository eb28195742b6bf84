#include "sim/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace kt7::sim {
namespace {

bool parseInt(std::string_view text, long min, long max, long& value) {
  long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
  value = v;
  return true;
}

bool parseRate(std::string_view text, double& rate) {
  // from_chars for doubles is not in every standard library we build with.
  std::string s(text);
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v) || v < 0 || v > 1) return false;
  rate = v;
  return true;
}

bool parseSpeed(std::string_view text, SpeedSet& set) {
  long bps = 0;
  if (!parseInt(text, 0, 115200, bps) || speedBit(static_cast<std::uint32_t>(bps)) == 0)
    return false;
  set |= speedBit(static_cast<std::uint32_t>(bps));
  return true;
}

// "K" or "K:M"; M stays as it is without one.
bool parseCount(std::string_view text, std::optional<long>& k, long& m) {
  std::size_t colon = text.find(':');
  long a = 0, b = m;
  if (!parseInt(text.substr(0, colon), 1, 2'000'000'000, a)) return false;
  if (colon != std::string_view::npos && !parseInt(text.substr(colon + 1), 1, 1'000'000, b))
    return false;
  k = a;
  m = b;
  return true;
}

bool parseOptionalCount(std::string_view text, long min, std::optional<long>& k) {
  long v = 0;
  if (!parseInt(text, min, 2'000'000'000, v)) return false;
  k = v;
  return true;
}

// K:MS of readpause= and readstop=.
bool parseReadPause(std::string_view v, SimOptions& o) {
  std::size_t colon = v.find(':');
  long k = 0, ms = 0;
  if (colon == std::string_view::npos || !parseInt(v.substr(0, colon), 1, 2'000'000'000, k) ||
      !parseInt(v.substr(colon + 1), 1, 100'000'000, ms))
    return false;
  o.readPauseAt = k;
  o.readPauseNs = ms * 1'000'000LL;
  return true;
}

// ADDR:BIT[:P] of weak=.
bool parseWeakBit(std::string_view v, std::vector<WeakBit>& bits) {
  std::size_t colon = v.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon > 6) return false;
  std::uint32_t address = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + colon, address, 16);
  if (ec != std::errc() || end != v.data() + colon) return false;
  std::string_view rest = v.substr(colon + 1);
  std::size_t second = rest.find(':');
  long bit = 0;
  if (!parseInt(rest.substr(0, second), 0, 7, bit)) return false;
  WeakBit weak{address, static_cast<int>(bit), std::nullopt};
  if (second != std::string_view::npos) {
    double p = 0;
    if (!parseRate(rest.substr(second + 1), p)) return false;
    weak.trueChance = p;
  }
  bits.push_back(weak);
  return true;
}

bool isHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

using Parser = bool (*)(SimOptions&, std::string_view);

struct OptionEntry {
  const char* name;
  const char* value;  // the value's form for the help text; nullptr for a flag
  const char* help;
  Parser parse;
};

// Adding an option is one line here and one field in SimOptions.
const OptionEntry kOptions[] = {
    {"fw", "N", "firmware version answered to \"@v\" (default 40; 0: no answer)",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 255, n)) return false;
       o.firmwareVersion = static_cast<int>(n);
       return true;
     }},
    {"nocarrier", nullptr, "carrier detect stays off",
     [](SimOptions& o, std::string_view) { return o.noCarrier = true; }},
    {"silent", nullptr, "answers nothing at all",
     [](SimOptions& o, std::string_view) { return o.silent = true; }},
    {"noack", nullptr, "answers the greeting with NAK instead of ACK",
     [](SimOptions& o, std::string_view) { return o.noAck = true; }},
    {"ackfrom", "N", "the first N-1 greetings go unanswered",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 1, 1'000'000, n)) return false;
       o.ackFrom = static_cast<int>(n);
       return true;
     }},
    {"noblock", nullptr, "refuses block mode (\"@b\" is not echoed)",
     [](SimOptions& o, std::string_view) { return o.noBlock = true; }},
    {"ber", "RATE", "bit error rate on every byte sent to the PC (0 to 1)",
     [](SimOptions& o, std::string_view v) { return parseRate(v, o.bitErrorRate); }},
    {"drop", "RATE", "share of the bytes to the PC that are lost (0 to 1)",
     [](SimOptions& o, std::string_view v) { return parseRate(v, o.dropRate); }},
    {"seed", "N", "seed of every random fault (default 1)",
     [](SimOptions& o, std::string_view v) {
       std::uint64_t n = 0;
       auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
       if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return false;
       o.seed = n;
       return true;
     }},
    {"clock", "virtual|real", "the program runs in virtual time, or in real time (default)",
     [](SimOptions& o, std::string_view v) {
       if (v != "virtual" && v != "real") return false;
       o.virtualClock = v == "virtual";
       return true;
     }},
    {"chip", "NAME", "part name of the chip in the socket (default HN27C256HG)",
     [](SimOptions& o, std::string_view v) {
       o.chip = v;
       return !v.empty();
     }},
    {"in", "FILE", "chip contents loaded from FILE (default: all 0xFF)",
     [](SimOptions& o, std::string_view v) {
       o.inFile = v;
       return !v.empty();
     }},
    {"out", "FILE", "chip contents written to FILE when the programmer is switched off",
     [](SimOptions& o, std::string_view v) {
       o.outFile = v;
       return !v.empty();
     }},
    {"refuse", "PREFIX|upload",
     "command lines beginning with PREFIX get a wrong echo (refuse=T: every set-up); "
     "upload: an image upload is answered with \"F\" (repeatable)",
     [](SimOptions& o, std::string_view v) {
       if (v.empty()) return false;
       if (v == "upload")
         o.refuseUpload = true;
       else
         o.refusedPrefixes.emplace_back(v);
       return true;
     }},
    {"id", "MMDDDD", "the ID reply's six digits instead of the chip's own (any case)",
     [](SimOptions& o, std::string_view v) {
       if (v.size() != 6) return false;
       for (char c : v)
         if (!isHex(c)) return false;
       o.idDigits = std::string(v);
       return true;
     }},
    {"idshort", "K", "the ID reply holds only K (0 to 5) of its six digits",
     [](SimOptions& o, std::string_view v) {
       long k = 0;
       if (!parseInt(v, 0, 5, k)) return false;
       o.idShort = static_cast<int>(k);
       return true;
     }},
    {"patternerr", "K", "the first K speed tests at 115200 bps carry one wrong byte",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 1'000'000, n)) return false;
       o.patternErrors = static_cast<int>(n);
       return true;
     }},
    {"patterncut", "N", "every test pattern stops after N bytes",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 256, n)) return false;
       o.patternCut = static_cast<int>(n);
       return true;
     }},
    {"patternhigh", "BPS", "test patterns at BPS add up to more than 32767 (repeatable)",
     [](SimOptions& o, std::string_view v) { return parseSpeed(v, o.patternHigh); }},
    {"patternnone", "BPS", "speed tests at BPS deliver nothing (repeatable)",
     [](SimOptions& o, std::string_view v) { return parseSpeed(v, o.patternNone); }},
    {"cts", "low", "clear-to-send held low",
     [](SimOptions& o, std::string_view v) { return o.ctsLow = v == "low"; }},
    {"uploadfail", "K", "an image upload is refused with \"F\" after its K-th byte",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 1, 1'000'000, n)) return false;
       o.uploadFail = static_cast<int>(n);
       return true;
     }},
    {"silentfrom", "CMD", "answers nothing from the first command line beginning with CMD on",
     [](SimOptions& o, std::string_view v) {
       if (v.empty()) return false;
       o.silentFrom = std::string(v);
       return true;
     }},
    {"carrierlost", "N", "carrier detect drops when the N-th byte from the PC arrives",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 1, 2'000'000'000, n)) return false;
       o.carrierLostAt = n;
       return true;
     }},

    {"hangup", "N",
     "the line hangs up when the N-th byte from the PC arrives (a pulled cable: no carrier, "
     "nothing more either way)",
     [](SimOptions& o, std::string_view v) { return parseOptionalCount(v, 1, o.hangUpAt); }},

    {"inserts", "DIR|blank",
     "a new chip at every insert of a station run: the next file of DIR in name order, blank "
     "beyond them (inserts=blank: always blank)",
     [](SimOptions& o, std::string_view v) {
       o.inserts = v;
       return !v.empty();
     }},
    {"at", "N/OPTION",
     "OPTION (one of these, e.g. at=3/id=1F0000, at=5/failat=100, at=7/in=FILE) holds for "
     "the N-th chip inserted only",
     [](SimOptions& o, std::string_view v) {
       std::size_t slash = v.find('/');
       long n = 0;
       if (slash == std::string_view::npos || !parseInt(v.substr(0, slash), 1, 1'000'000, n))
         return false;
       const std::string_view item = v.substr(slash + 1);
       const std::string_view name = item.substr(0, item.find('='));
       // The part, the clock and the station's own options belong to the whole run.
       if (item.empty() || name == "chip" || name == "clock" || name == "inserts" || name == "at")
         return false;
       SimOptions scratch;
       std::string error;
       if (!parseSimOptions(item, scratch, error)) return false;
       o.chipFaults.emplace_back(static_cast<int>(n), std::string(item));
       return true;
     }},

    // Blank check, erase and sector protection.
    {"blanktime", "NS", "a blank check takes NS nanoseconds per byte checked (default 100)",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 1'000'000'000, n)) return false;
       o.blankNsPerByte = n;
       return true;
     }},
    {"erasetime", "MS",
     "each step of an erase (a sector, or a twentieth of the whole chip) takes MS "
     "milliseconds (default 50)",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 100'000'000, n)) return false;
       o.eraseStepMs = n;
       return true;
     }},
    {"protecttime", "MS", "protecting or unprotecting a sector takes MS milliseconds (default 10)",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 100'000'000, n)) return false;
       o.protectStepMs = n;
       return true;
     }},
    {"enq", "K:nak|none",
     "the K-th greeting since power-up is answered with NAK, or not at all "
     "(repeatable)",
     [](SimOptions& o, std::string_view v) {
       std::size_t colon = v.find(':');
       long k = 0;
       if (colon == std::string_view::npos || !parseInt(v.substr(0, colon), 1, 1'000'000, k))
         return false;
       std::string_view how = v.substr(colon + 1);
       if (how != "nak" && how != "none") return false;
       o.greetingFaults.push_back({static_cast<int>(k), how == "nak"});
       return true;
     }},
    {"straye", "K", "the K-th \"e\" of every erase or protection arrives as \"?\"",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 1, 1'000'000, n)) return false;
       o.strayEvent = static_cast<int>(n);
       return true;
     }},
    {"cutend", "blank|erase|protect",
     "the final line of that operation stops after its letter (repeatable)",
     [](SimOptions& o, std::string_view v) {
       if (v == "blank") return o.cutBlank = true;
       if (v == "erase") return o.cutErase = true;
       if (v == "protect") return o.cutProtect = true;
       return false;
     }},
    {"noerase", nullptr, "the chip does not erase: an erase ends with \"F\" at the first byte left",
     [](SimOptions& o, std::string_view) { return o.noErase = true; }},
    {"protectfail", "F|N", "protecting and unprotecting are refused with that letter",
     [](SimOptions& o, std::string_view v) {
       if (v != "F" && v != "N") return false;
       o.protectFail = v[0];
       return true;
     }},

    // The data commands.
    {"prog", "US", "programming time per byte of a write, in microseconds (default 20)",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 1'000'000, n)) return false;
       o.programNs = n * 1000;
       return true;
     }},
    {"sumns", "NS", "time per byte of a block sum, in nanoseconds (default 250)",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 1'000'000, n)) return false;
       o.sumNsPerByte = n;
       return true;
     }},
    {"goahead", "stx|y|none|other", "the go-ahead line of a write or verify (default y)",
     [](SimOptions& o, std::string_view v) {
       static constexpr struct {
         const char* name;
         char letter;
       } kForms[] = {{"stx", protocol::kStx},
                     {"y", protocol::kWriteGoAhead},
                     {"none", 0},
                     {"other", protocol::kRefused}};
       for (const auto& f : kForms)
         if (v == f.name) {
           o.goAhead = f.letter;
           return true;
         }
       return false;
     }},
    {"busy", "N", "a busy letter after every N data bytes (default 2048; 0: none)",
     [](SimOptions& o, std::string_view v) { return parseInt(v, 0, 2'000'000'000, o.busyEvery); }},
    {"busystray", "K", "the K-th busy letter is a stray byte \"V\"",
     [](SimOptions& o, std::string_view v) { return parseOptionalCount(v, 1, o.busyStray); }},
    {"final", "T|G", "the letter of a write or verify that ended well (default T)",
     [](SimOptions& o, std::string_view v) {
       if (v != "T" && v != "G") return false;
       o.finalLetter = v[0];
       return true;
     }},
    {"blankfinal", "T|G", "the letter of a blank check that found its range blank (default T)",
     [](SimOptions& o, std::string_view v) {
       if (v != "T" && v != "G") return false;
       o.blankLetter = v[0];
       return true;
     }},
    {"finalcut", nullptr, "the final line of a write or verify stops after its letter",
     [](SimOptions& o, std::string_view) { return o.finalCut = true; }},
    {"nofinal", nullptr, "no final letter after all data of a write or verify",
     [](SimOptions& o, std::string_view) { return o.noFinal = true; }},
    {"failat", "K", "data byte K (from 0) of a write or verify fails",
     [](SimOptions& o, std::string_view v) { return parseOptionalCount(v, 0, o.failAt); }},
    {"verifyfail", "ADDR[:VALUE]",
     "the cell at ADDR (hex; the option repeats for more) takes a write, then reads VALUE (hex; "
     "default the byte written with bit 0 turned over), so the verify after it fails",
     [](SimOptions& o, std::string_view v) {
       std::size_t colon = v.find(':');
       std::string_view address = v.substr(0, colon);
       SimOptions::VerifyFail cell;
       auto [end, ec] =
           std::from_chars(address.data(), address.data() + address.size(), cell.address, 16);
       if (address.empty() || ec != std::errc() || end != address.data() + address.size())
         return false;
       if (colon != std::string_view::npos) {
         std::string_view value = v.substr(colon + 1);
         unsigned byte = 0;
         auto [vend, vec] = std::from_chars(value.data(), value.data() + value.size(), byte, 16);
         if (value.empty() || vec != std::errc() || vend != value.data() + value.size() ||
             byte > 0xFF)
           return false;
         cell.value = static_cast<std::uint8_t>(byte);
       }
       o.verifyFail.push_back(cell);
       return true;
     }},
    {"failletter", "F|N", "the letter of a failing write or verify byte (default N)",
     [](SimOptions& o, std::string_view v) {
       if (v != "F" && v != "N") return false;
       o.failLetter = v[0];
       return true;
     }},
    {"sumbad", "K", "the sum of the K-th block-sum command is spoiled",
     [](SimOptions& o, std::string_view v) { return parseOptionalCount(v, 1, o.sumBad); }},
    {"sumn", "K", "the K-th block-sum command is answered \"N\"",
     [](SimOptions& o, std::string_view v) { return parseOptionalCount(v, 1, o.sumN); }},
    {"sumf", "K", "the K-th block-sum command is answered \"F\"",
     [](SimOptions& o, std::string_view v) { return parseOptionalCount(v, 1, o.sumF); }},
    {"recho", "empty|partial|retry",
     "the echo of a read: an empty line, cut off, or missing for the first command",
     [](SimOptions& o, std::string_view v) {
       if (v != "empty" && v != "partial" && v != "retry") return false;
       o.readEcho = v;
       return true;
     }},
    {"blockhold", "K[:M]", "block K of a block-mode read is withheld M times (default 1)",
     [](SimOptions& o, std::string_view v) {
       return parseCount(v, o.blockHold, o.blockHoldTimes);
     }},
    {"blockerr", "K[:M]", "block K of a block-mode read ends in a line error M times",
     [](SimOptions& o, std::string_view v) {
       return parseCount(v, o.blockError, o.blockErrorTimes);
     }},
    {"blockrotate", "K[:R]",
     "block K of a block-mode read reaches the PC rotated, its last R bytes (default 8) ahead "
     "of the others, the first time it is sent: it keeps its length and its sum, with no line "
     "error",
     [](SimOptions& o, std::string_view v) {
       return parseCount(v, o.blockRotate, o.blockRotateBy);
     }},
    {"readstall", "N", "a read stops after N bytes; the programmer still answers",
     [](SimOptions& o, std::string_view v) { return parseOptionalCount(v, 0, o.readStall); }},
    {"readpause", "K:MS",
     "the K-th byte of the reads since power-up and those after it reach the PC MS "
     "milliseconds late, all at once, as to a program that was stopped (sent, so an \"n\" "
     "cannot recall them)",
     [](SimOptions& o, std::string_view v) { return parseReadPause(v, o); }},
    {"readstop", "K:MS",
     "the programmer stops for MS at the K-th byte of the reads since power-up, as kt7-sim "
     "stopped with a signal: what it sends meanwhile reaches the PC all at once when it goes "
     "on, and what the PC sends meanwhile reaches the programmer only then",
     [](SimOptions& o, std::string_view v) {
       return parseReadPause(v, o) && (o.readPauseStops = true);
     }},
    {"readbad", "K",
     "the K-th byte of the reads since power-up reaches the PC with its lowest bit inverted, "
     "with no line error (repeatable)",
     [](SimOptions& o, std::string_view v) {
       std::optional<long> k;
       if (!parseOptionalCount(v, 1, k)) return false;
       o.readBad.push_back(*k);
       return true;
     }},
    {"readinsert", "K",
     "a byte that belongs to no address reaches the PC before the K-th byte of the reads "
     "since power-up (repeatable)",
     [](SimOptions& o, std::string_view v) {
       std::optional<long> k;
       if (!parseOptionalCount(v, 1, k)) return false;
       o.readInsert.push_back(*k);
       return true;
     }},
    {"glost", "K",
     "the K-th \"g\" of the block-mode reads since power-up never reaches the "
     "programmer",
     [](SimOptions& o, std::string_view v) { return parseOptionalCount(v, 1, o.goAheadLost); }},
    {"readtail", "N", "N bytes more reach the PC after the last byte of every read",
     [](SimOptions& o, std::string_view v) { return parseInt(v, 0, 100'000, o.readTail); }},
    {"sumstray", "K", "a stray byte \"?\" comes in place of the letter of the K-th block sum",
     [](SimOptions& o, std::string_view v) { return parseOptionalCount(v, 1, o.sumStray); }},
    {"ctshold", "MS", "clear-to-send held low for MS after the go-ahead of a write or verify",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 100'000'000, n)) return false;
       o.ctsHoldNs = n * 1'000'000;
       return true;
     }},

    // The line's faults towards the programmer, and the PC's transmitter.
    {"pcber", "RATE", "bit error rate on every byte the PC sends (0 to 1)",
     [](SimOptions& o, std::string_view v) { return parseRate(v, o.pcBitErrorRate); }},
    {"pcdrop", "RATE", "share of the bytes from the PC that are lost (0 to 1)",
     [](SimOptions& o, std::string_view v) { return parseRate(v, o.pcDropRate); }},
    {"gaps", "MS",
     "the bytes of a read reach the PC in groups, MS milliseconds apart, as a USB "
     "adapter's latency timer hands them over",
     [](SimOptions& o, std::string_view v) {
       long ms = 0;
       if (!parseInt(v, 1, 1000, ms)) return false;
       o.gapNs = ms * 1'000'000LL;
       return true;
     }},
    {"drainbytes", "N",
     "after a failed data byte only N more bytes in flight are dropped; the rest are taken as "
     "a command line, as after a pause in the PC's stream",
     [](SimOptions& o, std::string_view v) {
       long n = 0;
       if (!parseInt(v, 0, 1'000'000, n)) return false;
       o.drainBytes = n;
       return true;
     }},
    {"txstall", "CMD",
     "the PC's transmitter stops emptying once the programmer has received a command line "
     "beginning with CMD, until the port is opened again",
     [](SimOptions& o, std::string_view v) {
       if (v.empty()) return false;
       o.transmitterStallFrom = std::string(v);
       return true;
     }},
    {"weak", "ADDR:BIT[:P]",
     "bit BIT (0 to 7) of the chip's byte at ADDR (hex) is weak: each reading, the sums' too, "
     "gets its true value with chance P (default weakp=) (repeatable)",
     [](SimOptions& o, std::string_view v) { return parseWeakBit(v, o.weakBits); }},
    {"weakbits", "N", "N weak bits at places the seed chooses",
     [](SimOptions& o, std::string_view v) { return parseInt(v, 0, 1'000'000, o.weakCount); }},
    {"weakrate", "RATE", "each bit of the chip is weak with this chance, chosen by the seed",
     [](SimOptions& o, std::string_view v) {
       return parseRate(v, o.weakRate) && o.weakRate < 0.01;
     }},
    {"weakp", "P", "the chance that a weak bit reads its true value (default 0.9)",
     [](SimOptions& o, std::string_view v) { return parseRate(v, o.weakTrue); }},
};

}  // namespace

SpeedSet speedBit(std::uint32_t bitsPerSecond) {
  for (std::size_t i = 0; i < std::size(kSimSpeeds); ++i)
    if (kSimSpeeds[i] == bitsPerSecond) return static_cast<SpeedSet>(1u << i);
  return 0;
}

bool parseSimOptions(std::string_view text, SimOptions& options, std::string& error) {
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;
    std::size_t eq = item.find('=');
    std::string_view name = item.substr(0, eq);
    const OptionEntry* entry = nullptr;
    for (const auto& e : kOptions)
      if (name == e.name) entry = &e;
    if (entry == nullptr) {
      error = "unknown simulator option \"" + std::string(item) + "\"";
      return false;
    }
    // A flag takes no value; every other option needs one.
    bool hasValue = eq != std::string_view::npos;
    bool ok = (entry->value == nullptr) != hasValue &&
              entry->parse(options, hasValue ? item.substr(eq + 1) : std::string_view());
    if (!ok) {
      error = "bad value in simulator option \"" + std::string(item) + "\"";
      return false;
    }
  }
  return true;
}

std::string simOptionsUsage() {
  // The help column starts at 24 and wraps before 80.
  constexpr std::size_t kColumn = 24, kWidth = 79;
  std::string text = "Simulated programmer options (comma-separated, e.g. fw=40,ber=1e-6):\n";
  for (const auto& e : kOptions) {
    std::string line = std::string("  ") + e.name;
    if (e.value != nullptr) line += std::string("=") + e.value;
    line.resize(std::max(line.size() + 2, kColumn), ' ');
    std::string_view help = e.help;
    while (!help.empty()) {
      std::size_t room = kWidth - line.size();
      std::size_t cut = help.size() <= room ? help.size() : help.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = std::min(room, help.size());
      text += line + std::string(help.substr(0, cut)) + "\n";
      help.remove_prefix(cut);
      if (!help.empty() && help.front() == ' ') help.remove_prefix(1);
      line.assign(kColumn, ' ');
    }
  }
  return text;
}

}  // namespace kt7::sim
