#include "app/batch_command.h"

#include <cctype>
#include <cstring>

#include "catalogue/device_setup.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "screen/failure_note.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr int kRomTypeItem = 0;
constexpr int kBusSizeItem = 9;
constexpr int kRomNumberItem = 10;
constexpr int kQuitItem = 13;

// A word split at its first "=" and the next two commas; the separators become string ends.
// Each argument is nullptr when the word does not reach it.
struct BatchWord {
  const char* keyword = nullptr;
  char* args[3] = {nullptr, nullptr, nullptr};
};

BatchWord splitWord(std::string& word) {
  BatchWord w;
  char* text = word.data();
  w.keyword = text;
  char* equals = std::strchr(text, '=');
  if (equals == nullptr) return w;
  *equals = 0;
  w.args[0] = equals + 1;
  for (int i = 1; i < 3; ++i) {
    char* comma = std::strchr(w.args[i - 1], ',');
    if (comma == nullptr) break;
    *comma = 0;
    w.args[i] = comma + 1;
  }
  return w;
}

bool present(const char* arg) {
  return arg != nullptr && *arg != 0;
}

int parseDecimal(const char* text) {
  int value = 0;
  for (const char* p = text; p != nullptr && *p >= '0' && *p <= '9'; ++p)
    value = value * 10 + (*p - '0');
  return value;
}

// File names keep the case the operator typed: Linux names are case-sensitive. The argument sits
// at the same offset in the upper-cased word, so the original text is copied back over it.
void restoreCase(const std::string& original, std::string& word, const char* arg) {
  if (arg == nullptr) return;
  std::size_t at = static_cast<std::size_t>(arg - word.data());
  std::size_t length = std::strlen(arg);
  word.replace(at, length, original, at, length);
}

void endBatch(AppState& s) {
  s.BatchMode = 0;
}

// A word that cannot run ends the batch, and says why for the error output.
void endBatch(Kt7& kt, const char* why) {
  endBatch(kt.state);
  noteFailure(kt, FailureOf::kWord, {why});
}

void selectDevice(Kt7& kt, const BatchWord& w) {
  AppState& s = kt.state;
  int variant = w.args[1] != nullptr ? parseDecimal(w.args[1]) : 0;
  if (present(w.args[0])) {
    if (selectByName(kt, w.args[0], variant) == -1) {
      selectDefaultDevice(kt);
      endBatch(kt, "no device of that name");
      s.MenuItem = kRomTypeItem;
      s.CurrentKey = kKeyEnter;
    }
    return;
  }
  if (autoSelectById(kt, variant) == -1) {
    selectDefaultDevice(kt);
    s.MenuItem = kRomTypeItem;
    s.CurrentKey = kKeyEnter;
    endBatch(s);
  }
}

// The stored range is the default; a valid range given here becomes the stored one, an invalid
// one leaves the operation to ask for its addresses.
void operationRange(Kt7& kt, int item, const BatchWord& w) {
  AppState& s = kt.state;
  s.MenuItem = static_cast<std::int16_t>(item);
  s.DirectRange = 1;
  s.BatchArg1 = s.RangeStart;
  s.BatchArg2 = s.RangeEnd;
  s.BatchArg3 = s.RangeBufferStart;
  if (present(w.args[0])) s.BatchArg1 = parseBatchNumber(w.args[0]);
  if (present(w.args[1])) s.BatchArg2 = parseBatchNumber(w.args[1]);
  if (present(w.args[2])) s.BatchArg3 = parseBatchNumber(w.args[2]);

  // 32-bit arithmetic, as the range is checked everywhere else.
  std::uint32_t span =
      static_cast<std::uint32_t>(s.BatchArg2) - static_cast<std::uint32_t>(s.BatchArg1) + 1;
  std::int32_t last =
      static_cast<std::int32_t>(span * static_cast<std::uint32_t>(kt.device.RomNumber + 1) +
                                static_cast<std::uint32_t>(s.BatchArg3) - 1);
  // A buffer start below 0 would move data outside the buffer: the operation asks instead, as
  // its own field cannot take a sign.
  bool valid = s.BatchArg1 >= 0 && s.BatchArg2 <= kt.device.DeviceEnd &&
               s.BatchArg1 <= s.BatchArg2 && s.BatchArg3 >= 0 && last <= kt.store.BufferTop;
  if (valid) {
    s.RangeStart = s.BatchArg1;
    s.RangeEnd = s.BatchArg2;
    s.RangeBufferStart = s.BatchArg3;
  } else {
    endBatch(kt, s.BatchArg1 > s.BatchArg2 && s.BatchArg1 >= 0
                     ? "the start address is above the end address"
                     : "the range does not fit the device or the buffer");
    s.DirectRange = 0;
  }
  s.CurrentKey = kKeyEnter;
}

void busRule(Kt7& kt, const BatchWord& w) {
  AppState& s = kt.state;
  const char* a = w.args[0];
  const char* b = w.args[1];
  auto openBusSelection = [&] {
    s.MenuItem = kBusSizeItem;
    s.CurrentKey = kKeyEnter;
    endBatch(kt, a == nullptr               ? "no bus size given"
                 : std::strcmp(a, "B") == 0 ? "a 16-bit device cannot be on a byte bus"
                                            : "the bus size is B, W or L");
  };
  auto badRomNumber = [&] {
    s.MenuItem = kRomNumberItem;
    endBatch(kt, "no such ROM No. for this device on this bus");
  };
  if (a == nullptr) {
    openBusSelection();
    return;
  }
  kt.device.RomNumber = 0;
  if (std::strcmp(a, "B") == 0 && kt.device.WordDevice == 0) {
    kt.device.BusSize = 1;
  } else if (std::strcmp(a, "W") == 0) {
    kt.device.BusSize = 2;
    if (b == nullptr || std::strcmp(b, "0") == 0) {
    } else if (std::strcmp(b, "1") == 0 && kt.device.WordDevice == 0) {
      kt.device.RomNumber = 1;
    } else {
      badRomNumber();
    }
  } else if (std::strcmp(a, "L") == 0) {
    kt.device.BusSize = 4;
    if (b == nullptr || std::strcmp(b, "0") == 0) {
    } else if (std::strcmp(b, "1") == 0) {
      kt.device.RomNumber = 1;
    } else if ((std::strcmp(b, "2") == 0 || std::strcmp(b, "3") == 0) &&
               kt.device.WordDevice == 0) {
      kt.device.RomNumber = static_cast<std::int16_t>(b[0] - '0');
    } else {
      badRomNumber();
    }
  } else {
    openBusSelection();
    return;
  }
  std::int32_t wanted = (kt.device.DeviceEnd + 1) * kt.device.BusSize - 1;
  if (kt.store.BufferTop < wanted) kt.store.BufferTop = wanted;
  refreshStatusPanel(kt);
}

void fileCommand(Kt7& kt, const BatchWord& w, std::uint16_t key, bool save) {
  AppState& s = kt.state;
  if (w.args[0] != nullptr) {
    s.FileNameArg = w.args[0];
    if (w.args[1] != nullptr) {
      s.BatchArg1 = parseBatchNumber(w.args[1]);
      if (save && w.args[2] != nullptr) s.BatchArg2 = parseBatchNumber(w.args[2]);
    }
  } else {
    endBatch(kt, "no file name given");
  }
  s.CurrentKey = key;
}

void swapCommand(Kt7& kt, const BatchWord& w) {
  AppState& s = kt.state;
  s.BatchArg1 = 0;
  s.BatchArg2 = kt.store.BufferTop;
  if (present(w.args[0])) s.BatchArg1 = parseBatchNumber(w.args[0]);
  if (present(w.args[1])) s.BatchArg2 = parseBatchNumber(w.args[1]);
  if (s.BatchArg1 < 0 || s.BatchArg2 > kt.store.BufferTop || s.BatchArg1 > s.BatchArg2)
    endBatch(kt, "the range is not within the buffer");
  s.CurrentKey = kKeyF5;
}

// The operation keywords and the menu item each selects.
struct OperationWord {
  const char* keyword;
  int item;
};
constexpr OperationWord kOperationWords[] = {
    {"B", 1}, {"W", 2}, {"V", 3}, {"R", 4}, {"P", 5}, {"BWV", 5}, {"WV", 6}, {"RV", 7},
};

}  // namespace

std::int32_t parseBatchNumber(const char* text) {
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  std::uint32_t value = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*text)); ++text)
    value = value * 16 + static_cast<std::uint32_t>(hexDigitValue(*text));
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

int runBatchCommand(Kt7& kt, std::string& word) {
  AppState& s = kt.state;
  const std::string original = word;
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  s.CurrentKey = 0;
  s.BatchArg1 = s.BatchArg2 = s.BatchArg3 = 0;
  BatchWord w = splitWord(word);
  const char* k = w.keyword;

  if (k[0] == 'T') {
    selectDevice(kt, w);
    return 1;
  }
  for (const OperationWord& op : kOperationWords) {
    if (std::strcmp(k, op.keyword) == 0) {
      operationRange(kt, op.item, w);
      return 1;
    }
  }
  if (std::strcmp(k, "BUS") == 0) {
    busRule(kt, w);
  } else if (std::strcmp(k, "Q") == 0) {
    s.MenuItem = kQuitItem;
    s.CurrentKey = kKeyEnter;
  } else if (std::strcmp(k, "L") == 0) {
    restoreCase(original, word, w.args[0]);
    fileCommand(kt, w, kKeyF1, false);
  } else if (std::strcmp(k, "S") == 0) {
    restoreCase(original, word, w.args[0]);
    fileCommand(kt, w, kKeyF2, true);
  } else if (std::strcmp(k, "SWAP") == 0) {
    swapCommand(kt, w);
  } else {
    endBatch(kt, "not a batch command");
  }
  return 1;
}

}  // namespace kt7
