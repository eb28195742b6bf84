/*
 * Checks the key parser by feeding it terminal byte sequences and comparing the key events that
 * come out with the expected ones. Small builders make the expected events, one table holds the
 * hand-written sequences, and a generator adds the function keys with modifiers. The main test
 * runs these rows through fresh parsers, cutting the bytes at each position and adding another key
 * behind them. A parser is fed, told of a time-out where unfinished bytes must be settled, and
 * then emptied through drain. The last tests use one parser each to pin down order and what the
 * time-out does to an unfinished sequence.
 */
#include "platform/terminal/key_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"

namespace kt7::platform {
namespace {

using Action = KeyEvent::Action;

// The code follows the PC's BIOS layout, with the scan code in the high byte and the character in
// the low byte: 0x1E61 is scan code 0x1E with 'a' (0x61). Kind and value keep KeyEvent's defaults,
// so an event of another kind needs one of the builders below.
KeyEvent key(std::uint16_t code, bool shifted = false, Action action = Action::kPress) {
  KeyEvent e;
  e.code = code;
  e.shifted = shifted;
  e.action = action;
  return e;
}
// A Shift key's own press, repeat or release. Here code holds kLeftShift or kRightShift instead of
// a scan code and character.
KeyEvent shiftKey(std::uint8_t which, Action action) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::kShiftKey;
  e.code = which;
  e.action = action;
  return e;
}
// The flags go into value, not code: the answer ESC [?27u is expected as value 27.
KeyEvent kittyFlags(std::uint32_t flags) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::kKittyFlags;
  e.value = flags;
  return e;
}
// Only the kind is set, so the numbers in the terminal's answer (62;22 in the table) are not part
// of what is expected.
KeyEvent deviceAttributes() {
  KeyEvent e;
  e.kind = KeyEvent::Kind::kDeviceAttributes;
  return e;
}

// Used only for the text of a failed comparison. Kind and action appear as the numbers of their
// enumerators, the code as four hexadecimal digits.
std::string describe(const std::vector<KeyEvent>& events) {
  std::string out;
  for (const KeyEvent& e : events) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "[kind %d code %04X%s action %d value %u] ",
                  static_cast<int>(e.kind), e.code, e.shifted ? " shifted" : "",
                  static_cast<int>(e.action), e.value);
    out += buffer;
  }
  return out;
}

// Esc on its own, for sequences where a hexadecimal digit follows it.
const std::string kEscByte = "\x1b";

// One test row: what the terminal sends and the events that must come of it, in order. An empty
// list of events is an expectation too: the bytes must be swallowed without giving a key.
struct Sequence {
  std::string name;
  // Must hold at least one byte, because the main test's failure message skips the first one with
  // substr(1).
  std::string bytes;
  std::vector<KeyEvent> events;
};

// In the sequences with a modifier parameter, the parameter is 1 plus the modifier bits. For
// "kitty Caps Lock a", 65 - 1 = 64 is the Caps Lock bit alone, so a capital is expected without
// the shifted mark; in 97;2u, 2 - 1 = 1 is Shift, so the mark is set. A number after a colon is
// the event type: 1 press, 2 repeat, 3 release. Characters outside ASCII are expected in code page
// 437, such as 0x82 for e acute, with a zero scan code.
const Sequence kSequences[] = {
    // Plain bytes.
    {"letter", "a", {key(0x1E61)}},
    {"capital", "A", {key(0x1E41)}},
    {"digit", "7", {key(0x0837)}},
    {"space", " ", {key(0x3920)}},
    {"Enter as CR", "\r", {key(0x1C0D)}},
    {"Enter as LF", "\n", {key(0x1C0D)}},
    {"Tab", "\t", {key(0x0F09)}},
    {"Backspace as DEL", "\x7f", {key(0x0E08)}},
    {"Backspace as BS", "\x08", {key(0x0E08)}},
    {"lone Esc", "\x1b", {key(0x011B)}},
    {"Esc twice", "\x1b\x1b", {key(0x011B), key(0x011B)}},
    {"Ctrl+A", "\x01", {key(0x1E01)}},
    {"UTF-8 e acute", "\xc3\xa9", {key(0x0082)}},
    {"UTF-8 pound sign", "\xc2\xa3", {key(0x009C)}},
    // xterm and VT220.
    {"Up CSI", "\x1b[A", {key(0x4800)}},
    {"Down CSI", "\x1b[B", {key(0x5000)}},
    {"Right CSI", "\x1b[C", {key(0x4D00)}},
    {"Left CSI", "\x1b[D", {key(0x4B00)}},
    {"Up SS3", "\x1bOA", {key(0x4800)}},
    {"Down SS3", "\x1bOB", {key(0x5000)}},
    {"Right SS3", "\x1bOC", {key(0x4D00)}},
    {"Left SS3", "\x1bOD", {key(0x4B00)}},
    {"Home CSI H", "\x1b[H", {key(0x4700)}},
    {"End CSI F", "\x1b[F", {key(0x4F00)}},
    {"Home SS3 H", "\x1bOH", {key(0x4700)}},
    {"End SS3 F", "\x1bOF", {key(0x4F00)}},
    {"Home 1~", "\x1b[1~", {key(0x4700)}},
    {"Home 7~", "\x1b[7~", {key(0x4700)}},
    {"End 4~", "\x1b[4~", {key(0x4F00)}},
    {"End 8~", "\x1b[8~", {key(0x4F00)}},
    {"Ins", "\x1b[2~", {key(0x5200)}},
    {"Del", "\x1b[3~", {key(0x5300)}},
    {"PgUp", "\x1b[5~", {key(0x4900)}},
    {"PgDn", "\x1b[6~", {key(0x5100)}},
    {"F1 SS3", "\x1bOP", {key(0x3B00)}},
    {"F2 SS3", "\x1bOQ", {key(0x3C00)}},
    {"F3 SS3", "\x1bOR", {key(0x3D00)}},
    {"F4 SS3", "\x1bOS", {key(0x3E00)}},
    {"F1 11~", "\x1b[11~", {key(0x3B00)}},
    {"F4 14~", "\x1b[14~", {key(0x3E00)}},
    {"F5", "\x1b[15~", {key(0x3F00)}},
    {"F6", "\x1b[17~", {key(0x4000)}},
    {"F7", "\x1b[18~", {key(0x4100)}},
    {"F8", "\x1b[19~", {key(0x4200)}},
    {"F9", "\x1b[20~", {key(0x4300)}},
    {"F10", "\x1b[21~", {key(0x4400)}},
    {"F11", "\x1b[23~", {key(0x8500)}},
    {"F12", "\x1b[24~", {key(0x8600)}},
    {"Shift+Tab", "\x1b[Z", {key(0x0F00, true)}},
    {"Shift+F1 CSI 1;2P", "\x1b[1;2P", {key(0x5400, true)}},
    {"Shift+F3 CSI 1;2R", "\x1b[1;2R", {key(0x5600, true)}},
    {"Ctrl+F5", "\x1b[15;5~", {key(0x6200)}},
    {"Ctrl+Up", "\x1b[1;5A", {key(0x8D00)}},
    {"Alt+Down", "\x1b[1;3B", {key(0xA000)}},
    {"Shift+Up", "\x1b[1;2A", {key(0x4800, true)}},
    {"Shift+F1 SS3 2P", "\x1bO2P", {key(0x5400, true)}},
    {"keypad Enter", "\x1bOM", {key(0x1C0D)}},
    {"keypad digit", "\x1bOq", {key(0x0231)}},
    // The Linux console.
    {"Linux F1", "\x1b[[A", {key(0x3B00)}},
    {"Linux F5", "\x1b[[E", {key(0x3F00)}},
    // rxvt.
    {"rxvt Shift+Ins", "\x1b[2$", {key(0x5200, true)}},
    {"rxvt Ctrl+Home", "\x1b[7^", {key(0x7700)}},
    {"rxvt Shift+Up", "\x1b[a", {key(0x4800, true)}},
    {"rxvt Ctrl+Up", "\x1bOa", {key(0x8D00)}},
    // modifyOtherKeys.
    {"Shift+Enter 27;2;13~", "\x1b[27;2;13~", {key(0x1C0D, true)}},
    {"Shift+Enter 13;2u", "\x1b[13;2u", {key(0x1C0D, true)}},
    {"Ctrl+C 27;5;99~", "\x1b[27;5;99~", {key(0x2E03)}},
    // kitty, flags 27: every key as an escape code, with event types and text.
    {"kitty Esc", "\x1b[27u", {key(0x011B)}},
    {"kitty Enter", "\x1b[13u", {key(0x1C0D)}},
    {"kitty Tab", "\x1b[9u", {key(0x0F09)}},
    {"kitty Shift+Tab", "\x1b[9;2u", {key(0x0F00, true)}},
    {"kitty Backspace", "\x1b[127u", {key(0x0E08)}},
    {"kitty letter", "\x1b[97u", {key(0x1E61)}},
    {"kitty letter with text", "\x1b[97;;97u", {key(0x1E61)}},
    {"kitty Shift+a with text", "\x1b[97;2;65u", {key(0x1E41, true)}},
    {"kitty Shift+a without text", "\x1b[97;2u", {key(0x1E41, true)}},
    {"kitty Caps Lock a", "\x1b[97;65;65u", {key(0x1E41)}},
    {"kitty Shift+1", "\x1b[49;2;33u", {key(0x0021, true)}},
    {"kitty Ctrl+C", "\x1b[99;5u", {key(0x2E03)}},
    {"kitty Alt+x", "\x1b[120;3u", {key(0x2D00)}},
    {"kitty letter repeat", "\x1b[97;1:2u", {key(0x1E61, false, Action::kRepeat)}},
    {"kitty letter release", "\x1b[97;1:3u", {key(0x1E61, false, Action::kRelease)}},
    {"kitty Enter release", "\x1b[13;1:3u", {key(0x1C0D, false, Action::kRelease)}},
    {"kitty Up release", "\x1b[1;1:3A", {key(0x4800, false, Action::kRelease)}},
    {"kitty F1", "\x1b[P", {key(0x3B00)}},
    {"kitty F3", "\x1b[13~", {key(0x3D00)}},
    {"kitty keypad Enter", "\x1b[57414u", {key(0x1C0D)}},
    {"kitty keypad 1", "\x1b[57400u", {key(0x0231)}},
    {"kitty keypad Up", "\x1b[57419u", {key(0x4800)}},
    {"kitty left Shift down", "\x1b[57441;2u", {shiftKey(kLeftShift, Action::kPress)}},
    {"kitty left Shift up", "\x1b[57441;1:3u", {shiftKey(kLeftShift, Action::kRelease)}},
    {"kitty right Shift down", "\x1b[57447;2:1u", {shiftKey(kRightShift, Action::kPress)}},
    {"kitty right Shift repeat", "\x1b[57447;2:2u", {shiftKey(kRightShift, Action::kRepeat)}},
    {"kitty Ctrl down ignored", "\x1b[57442;5u", {}},
    // Alt and a letter or digit: the PC's Alt code, a key without a character.
    {"Alt+a as Esc a", kEscByte + "a", {key(0x1E00)}},
    {"Alt+Shift+a as Esc A", kEscByte + "A", {key(0x1E00)}},
    {"Alt+z as Esc z", kEscByte + "z", {key(0x2C00)}},
    {"Alt+Shift+o as Esc O", kEscByte + "O", {key(0x1800)}},
    {"Alt+Shift+o before Enter", kEscByte + "O\r", {key(0x1800), key(0x1C0D)}},
    {"Alt+1 as Esc 1", kEscByte + "1", {key(0x7800)}},
    {"Alt+9 as Esc 9", kEscByte + "9", {key(0x8000)}},
    {"Alt+0 as Esc 0", kEscByte + "0", {key(0x8100)}},
    {"Esc, then Alt+a", kEscByte + kEscByte + "a", {key(0x011B), key(0x1E00)}},
    {"Esc before a sign stays Esc", "\x1b-", {key(0x011B), key(0x0C2D)}},
    {"Alt+a 27;3;97~", "\x1b[27;3;97~", {key(0x1E00)}},
    {"Alt+Shift+a 27;4;65~", "\x1b[27;4;65~", {key(0x1E00, true)}},
    {"Alt+1 27;3;49~", "\x1b[27;3;49~", {key(0x7800)}},
    {"Alt+0 27;3;48~", "\x1b[27;3;48~", {key(0x8100)}},
    {"Alt+a 97;3u", "\x1b[97;3u", {key(0x1E00)}},
    {"Alt+2 50;3u", "\x1b[50;3u", {key(0x7900)}},
    {"kitty Alt+m press", "\x1b[109;3:1u", {key(0x3200)}},
    {"kitty Alt+m release", "\x1b[109;3:3u", {key(0x3200, false, Action::kRelease)}},
    {"kitty Alt+Shift+q", "\x1b[113;4u", {key(0x1000, true)}},
    {"kitty Alt+5", "\x1b[53;3u", {key(0x7C00)}},
    {"kitty Alt+8", "\x1b[56;3u", {key(0x7F00)}},
    {"kitty Alt+minus has no code", "\x1b[45;3u", {}},
    // Answers to our queries.
    {"kitty flags answer", "\x1b[?27u", {kittyFlags(27)}},
    {"device attributes", "\x1b[?62;22c", {deviceAttributes()}},
    // Sequences that are no keys.
    {"cursor position report", "\x1b[12;40R", {}},
    {"paste start", "\x1b[200~", {}},
    {"focus in", "\x1b[I", {}},
};

// F1 to F4 with Shift, Ctrl, Alt and Ctrl+Shift, in every form terminals send them: the xterm
// form CSI 1;m P..S, SS3 with the modifier (with and without the 1;), the VT220 numbers 11 to 14,
// rxvt's $ ^ @ finals, and kitty's (its F3 is CSI 13~, since CSI 1;m R could be a cursor report).
std::vector<Sequence> modifiedF1ToF4() {
  // The final letter serves the CSI and SS3 forms, the number the VT220 and rxvt forms. The three
  // codes have a zero low byte, since these keys carry no character.
  struct FunctionKey {
    const char* name;
    char final;
    int number;
    std::uint16_t shift, ctrl, alt;
  };
  const FunctionKey kKeys[] = {{"F1", 'P', 11, 0x5400, 0x5E00, 0x6800},
                               {"F2", 'Q', 12, 0x5500, 0x5F00, 0x6900},
                               {"F3", 'R', 13, 0x5600, 0x6000, 0x6A00},
                               {"F4", 'S', 14, 0x5700, 0x6100, 0x6B00}};
  struct Modifier {
    const char* name;
    int parameter;  // xterm's 1 + modifier bits
    char rxvtFinal;
  };
  // Shift is bit 1, Alt 2 and Ctrl 4, so Ctrl+Shift is 1 + 4 + 1 = 6. The zero for Alt means that
  // no rxvt row is made for it.
  const Modifier kModifiers[] = {
      {"Shift", 2, '$'}, {"Alt", 3, 0}, {"Ctrl", 5, '^'}, {"Ctrl+Shift", 6, '@'}};
  // Results must stay below 32 characters, as snprintf would cut a longer one without notice; the
  // longest pattern here gives about a dozen.
  auto format = [](const char* pattern, auto... values) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return std::string(buffer);
  };
  std::vector<Sequence> rows;
  for (const FunctionKey& k : kKeys) {
    for (const Modifier& m : kModifiers) {
      bool shifted = m.parameter == 2 || m.parameter == 6;
      // Ctrl decides the code when Shift is held as well: Ctrl+Shift+F1 gets 0x5E00, the same as
      // Ctrl+F1, and differs from it only in the shifted mark.
      std::uint16_t code = m.parameter == 3 ? k.alt : m.parameter == 2 ? k.shift : k.ctrl;
      std::string name = std::string(m.name) + "+" + k.name + " ";
      auto add = [&](const std::string& form, const std::string& bytes,
                     Action action = Action::kPress) {
        rows.push_back({name + form, bytes, {key(code, shifted, action)}});
      };
      add("CSI 1;m", format("\x1b[1;%d%c", m.parameter, k.final));
      add("SS3 m", format("\x1bO%d%c", m.parameter, k.final));
      add("SS3 1;m", format("\x1bO1;%d%c", m.parameter, k.final));
      add("VT220", format("\x1b[%d;%d~", k.number, m.parameter));
      if (m.rxvtFinal) add("rxvt", format("\x1b[%d%c", k.number, m.rxvtFinal));
      // Formatted in two steps. The doubled %% leaves a %d for the event type, so Shift+F3 first
      // becomes ESC [13;2:%d~ and then ESC [13;2:1~ for the press and ESC [13;2:3~ for the
      // release.
      std::string kitty = k.final == 'R' ? format("\x1b[13;%d:%%d~", m.parameter)
                                         : format("\x1b[1;%d:%%d%c", m.parameter, k.final);
      add("kitty press", format(kitty.c_str(), 1));
      add("kitty release", format(kitty.c_str(), 3), Action::kRelease);
    }
  }
  return rows;
}

std::vector<Sequence> allSequences() {
  std::vector<Sequence> rows(std::begin(kSequences), std::end(kSequences));
  // The generator's vector is a temporary that lives until the loop ends, so its rows can be moved
  // out; the constant table above has to be copied.
  for (Sequence& row : modifiedF1ToF4()) rows.push_back(std::move(row));
  return rows;
}

// Takes only finished events. Bytes the parser still holds as a possible start of a sequence stay
// there, so callers that want those call timeOut first.
std::vector<KeyEvent> drain(KeyParser& parser) {
  std::vector<KeyEvent> events;
  while (parser.hasEvent()) events.push_back(parser.takeEvent());
  return events;
}

// Whatever way the bytes are cut into reads, and whatever key follows, the same keys come out.
// A key that is whole only after the time-out (a lone Esc) is followed after the time-out.
TEST(KeyParser, DecodesEverySequenceHoweverItArrives) {
  // The empty follower tests the sequence alone, and its default event is never used. The other
  // two are a plain letter and a key that itself begins with Esc.
  const std::pair<std::string, KeyEvent> kFollowers[] = {
      {"", KeyEvent{}}, {"z", key(0x2C7A)}, {"\x1b[B", key(0x5000)}};
  for (const Sequence& s : allSequences()) {
    SCOPED_TRACE(s.name);
    KeyParser probe;
    probe.feed(s.bytes);
    // Still pending after all its bytes means that only the time-out can settle the row, as with a
    // lone Esc, or with Esc O, which could go on as an SS3 sequence.
    bool waitsForTimeOut = probe.pending();
    for (const auto& [follower, followerEvent] : kFollowers) {
      // For such a row the follower must not join the same input: Esc and "z" without a time-out
      // between them would be Alt+z (0x2C00), not Esc and then z (0x2C7A).
      std::string input = waitsForTimeOut ? s.bytes : s.bytes + follower;
      std::string after = waitsForTimeOut ? follower : "";
      std::vector<KeyEvent> expected = s.events;
      if (!follower.empty()) expected.push_back(followerEvent);
      auto finish = [&](KeyParser& parser) {
        if (waitsForTimeOut) {
          parser.timeOut();
          parser.feed(after);
        }
        // Bytes wrongly left over from a sequence would turn into keys here, and so show up as a
        // mismatch instead of going unnoticed.
        parser.timeOut();
        return drain(parser);
      };
      // Both ends are included, so one of the two reads is empty at the first and last cut. No
      // time-out comes between the reads: Up cut after its Esc must still be Up.
      for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        KeyParser parser;
        parser.feed(std::string_view(input).substr(0, cut));
        parser.feed(std::string_view(input).substr(cut));
        std::vector<KeyEvent> got = finish(parser);
        EXPECT_EQ(got, expected) << "cut at " << cut << " of \"" << input.substr(1) << after
                                 << "\": got " << describe(got) << " wanted " << describe(expected);
      }
      KeyParser bytewise;
      // The cast picks the overload for a single byte and keeps bytes above 0x7F, such as 0xC3 of
      // e acute, from turning negative where char is signed.
      for (char c : input) bytewise.feed(static_cast<std::uint8_t>(c));
      EXPECT_EQ(finish(bytewise), expected) << "byte by byte";
    }
  }
}

// Several keys in one read come out in order.
TEST(KeyParser, SplitsSeveralKeysInOneRead) {
  KeyParser parser;
  // The q follows a left Shift press but is expected as a plain 0x1071: the shifted mark comes
  // from a key's own bytes, not from an earlier Shift event. No time-out is needed, since each
  // sequence here has its final byte.
  parser.feed("\x1b[A\x1bOP\r\x1b[57441;2uq\x1b[13;2u\x1b[[B");
  EXPECT_EQ(drain(parser), (std::vector<KeyEvent>{key(0x4800), key(0x3B00), key(0x1C0D),
                                                  shiftKey(kLeftShift, Action::kPress), key(0x1071),
                                                  key(0x1C0D, true), key(0x3C00)}));
  EXPECT_FALSE(parser.pending());
}

// A lone ESC could still be the start of a sequence: it is the Esc key only after the time-out.
TEST(KeyParser, LoneEscIsEscOnlyAfterTheTimeOut) {
  KeyParser parser;
  parser.feed("\x1b");
  EXPECT_TRUE(parser.pending());
  EXPECT_FALSE(parser.hasEvent());
  parser.timeOut();
  EXPECT_EQ(drain(parser), std::vector<KeyEvent>{key(0x011B)});
  EXPECT_FALSE(parser.pending());
}

// Esc and a letter or digit are Alt with the key when the letter comes before the time-out, in
// the same read or the next; after the time-out they are Esc and the key.
TEST(KeyParser, EscAndALetterAreAltOnlyBeforeTheTimeOut) {
  KeyParser parser;
  parser.feed("\x1b");
  parser.feed("q");
  parser.feed(kEscByte + "7");
  EXPECT_EQ(drain(parser), (std::vector<KeyEvent>{key(0x1000), key(0x7E00)}));
  // The same keys again, now with a time-out after each Esc. The parser is reused, so this also
  // shows that nothing of the Alt handling is left behind.
  parser.feed("\x1b");
  parser.timeOut();
  parser.feed("q");
  parser.feed("\x1b");
  parser.timeOut();
  parser.feed("7");
  EXPECT_EQ(drain(parser),
            (std::vector<KeyEvent>{key(0x011B), key(0x1071), key(0x011B), key(0x0837)}));
}

// A sequence cut off by the time-out was Esc typed before other keys.
TEST(KeyParser, TimeOutInsideASequenceGivesEscAndTheTypedKeys) {
  KeyParser parser;
  // Without a final byte this could still become Home (ESC [1~) or a longer sequence. After the
  // time-out the bytes count one by one: Esc, then '[' with a zero scan code, then the digit 1.
  parser.feed("\x1b[1");
  parser.timeOut();
  EXPECT_EQ(drain(parser), (std::vector<KeyEvent>{key(0x011B), key(0x005B), key(0x0231)}));
}

}  // namespace
}  // namespace kt7::platform
