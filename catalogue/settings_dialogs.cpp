#include "catalogue/settings_dialogs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "catalogue/status_panel.h"
#include "catalogue/voltage_letters.h"
#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"
#include "platform/console/attributes.h"
#include "screen/failure_note.h"
#include "screen/screen.h"
#include "screen/scroll_list.h"

namespace kt7 {
namespace {

struct VoltageChoice {
  const char* text;
  const char* letters;
};

constexpr VoltageChoice kVoltageChoices[] = {
    {"4.5V", "H00"},       {"4.75V", "I00"},        {"5.0V", "J00"},
    {"5.25V", "K00"},      {"5.5V", "L00"},         {"4.5|5.5V", "HL0"},
    {"4.75|5.25V", "IK0"}, {"4.5|5.0|5.5V", "HJL"}, {"4.75|5.0|5.25V", "IJK"},
};
constexpr int kVoltageCount = static_cast<int>(std::size(kVoltageChoices));

struct BusChoice {
  const char* text;
  std::int16_t size;
};

constexpr BusChoice kBusChoices[] = {{"Byte", 1}, {"Word", 2}, {"Long_Word", 4}};
constexpr int kBusCount = static_cast<int>(std::size(kBusChoices));

// The one list of both dialogs: `count` choices from `firstRow` (written already), the bar on
// `cursor` only while a key is awaited, Up and Down wrapping round. The choice taken with Enter,
// or -1 for Esc; `cursor` keeps where the bar was.
int chooseRow(Kt7& kt, int firstRow, int count, int& cursor) {
  ScrollList list = dialogChoiceList(firstRow, count);
  list.cursor = cursor;
  for (;;) {
    std::uint8_t scan = scanCodeOf(listKey(kt, list));
    cursor = list.cursor;
    if (scan == kScanEsc) return -1;
    if (scan == kScanEnter) return cursor;
  }
}

void writeChoice(Kt7& kt, int row, const char* text) {
  writeText(kt, row, 6, text, static_cast<int>(std::strlen(text)), platform::kTextAttr);
}

}  // namespace

void selectVerifyVoltage(Kt7& kt) {
  writeText(kt, 2, 4, " Select verify voltage.", 23, platform::kTextAttr);
  paintFrame(kt, 2, 4, 38, 11, platform::kFrameAttr);
  for (int i = 0; i < kVoltageCount; ++i) writeChoice(kt, 3 + i, kVoltageChoices[i].text);

  // The bar starts on the first choice, not on the voltages in force.
  int cursor = 0;
  if (chooseRow(kt, 3, kVoltageCount, cursor) < 0) return;
  const char* letters = kVoltageChoices[cursor].letters;
  char command[8];
  std::snprintf(command, sizeof command, "%c%s", protocol::kVerifyVoltages, letters);
  char reply[kReplySize];
  // A link failure has shown its own message.
  if (sendCommand(kt, command) != 0 || readReply(kt, reply) != 0) return;
  if (std::strcmp(reply, command) != 0) {
    writeText(kt, 13, 6, "Can not set up.", 15, platform::kTextAttr);
    writeText(kt, 14, 6, "Pless any key.", 14, platform::kTextAttr);
    noteFailure(kt, FailureOf::kWord, {"Can not set up."});
    readKey(kt);
    return;
  }
  for (int i = 0; i < 3; ++i) kt.device.VerifyVolt[i] = voltageOfLetter(letters[i]);
  refreshStatusPanel(kt);
}

void selectBusSize(Kt7& kt) {
  writeText(kt, 2, 6, "Select bus size on target.", 26, platform::kTextAttr);
  paintFrame(kt, 2, 4, 38, 5, platform::kFrameAttr);
  for (int i = 0; i < kBusCount; ++i) writeChoice(kt, 3 + i, kBusChoices[i].text);

  int cursor = 0;
  for (;;) {
    if (chooseRow(kt, 3, kBusCount, cursor) < 0) return;
    std::int16_t size = kBusChoices[cursor].size;
    // A 16-bit device cannot sit on a byte bus: the dialog stays open without a word.
    if (size == 1 && kt.device.WordDevice == 1) continue;
    kt.device.BusSize = size;
    kt.device.RomNumber = 0;
    refreshStatusPanel(kt);
    return;
  }
}

}  // namespace kt7
