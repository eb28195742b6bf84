// Terminal bytes into the key parser. The first byte of an input is the time-out period: after
// every (first byte & 15)-th byte the parser is told that nothing more came (0: never); the
// rest are the bytes a terminal sent. Besides the sanitizers' findings, this aborts when the
// parser breaks what it promises:
// - an event never appears without bytes behind it, a key never has KeyCode 0, a Shift key's
//   own event names the left or the right Shift key;
// - how the bytes are split between calls, and when the events are taken, changes nothing;
// - a printable character, Enter, Tab or Backspace typed outside a sequence is that one key;
// - after a time-out nothing is pending, and an ESC that came last was the Esc key;
// - after a time-out the parser is as good as new: the same bytes give the same events again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/terminal/key_parser.h"
#include "testing/scripted_input.h"

namespace {

using kt7::platform::KeyEvent;
using kt7::platform::KeyParser;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key parser: %s\n", what);
  std::abort();
}

bool validEvent(const KeyEvent& e) {
  bool actionKnown = e.action == KeyEvent::Action::kPress ||
                     e.action == KeyEvent::Action::kRepeat ||
                     e.action == KeyEvent::Action::kRelease;
  switch (e.kind) {
    case KeyEvent::Kind::kKey:
      return actionKnown && e.code != 0;
    case KeyEvent::Kind::kShiftKey:
      return actionKnown &&
             (e.code == kt7::platform::kLeftShift || e.code == kt7::platform::kRightShift);
    case KeyEvent::Kind::kKittyFlags:
    case KeyEvent::Kind::kDeviceAttributes:
      return true;
  }
  return false;
}

// The one key that a byte typed outside a sequence gives; 0 for bytes with other rules.
std::uint16_t plainKey(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return kt7::keyCodeOf(static_cast<char>(byte));
  if (byte == '\r' || byte == '\n') return 0x1C0D;
  if (byte == '\t') return 0x0F09;
  if (byte == 0x7F || byte == 0x08) return 0x0E08;
  return 0;
}

void takeAll(KeyParser& parser, std::vector<KeyEvent>& events) {
  while (parser.hasEvent()) {
    events.push_back(parser.takeEvent());
    check(validEvent(events.back()), "an event out of its kind's range");
  }
}

// Byte by byte, the events taken after every byte; checks the promises that hold at each step.
std::vector<KeyEvent> feedByBytes(KeyParser& parser, std::string_view bytes, unsigned period) {
  std::vector<KeyEvent> events;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    const bool inSequence = parser.pending();
    const std::size_t before = events.size();
    parser.feed(byte);
    takeAll(parser, events);
    check(events.size() <= i + 1, "more events than bytes");
    if (!inSequence && plainKey(byte) != 0)
      check(events.size() == before + 1 && events.back().kind == KeyEvent::Kind::kKey &&
                events.back().code == plainKey(byte) && !events.back().shifted &&
                events.back().action == KeyEvent::Action::kPress,
            "a plain key outside a sequence was not that key");
    if (period != 0 && (i + 1) % period == 0) {
      parser.timeOut();
      check(!parser.pending(), "a sequence still pending after the time-out");
      takeAll(parser, events);
      check(events.size() <= i + 1, "more events than bytes after a time-out");
      if (bytes[i] == 0x1B)
        check(!events.empty() && events.back().kind == KeyEvent::Kind::kKey &&
                  events.back().code == 0x011B,
              "an ESC followed by a time-out was not the Esc key");
    }
  }
  return events;
}

// The same bytes in the pieces between time-outs, the events taken only at the end.
std::vector<KeyEvent> feedByPieces(KeyParser& parser, std::string_view bytes, unsigned period) {
  std::size_t step = period == 0 ? bytes.size() : period;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    std::string_view piece = bytes.substr(at, step);
    parser.feed(piece);
    if (period != 0 && piece.size() == step) parser.timeOut();
  }
  std::vector<KeyEvent> events;
  takeAll(parser, events);
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned period = data[0] & 15u;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyParser parser;
  std::vector<KeyEvent> events = feedByBytes(parser, bytes, period);
  KeyParser pieces;
  check(feedByPieces(pieces, bytes, period) == events, "the split of the bytes changed the keys");

  // The flush at the end of input, then the same bytes once more on the flushed parser.
  std::vector<KeyEvent> flushed;
  parser.timeOut();
  check(!parser.pending(), "a sequence still pending after the final time-out");
  takeAll(parser, flushed);
  check(feedByBytes(parser, bytes, period) == events, "the time-out left state behind");
  parser.timeOut();
  takeAll(parser, flushed);
  parser.feed('a');
  std::vector<KeyEvent> letter;
  takeAll(parser, letter);
  check(letter.size() == 1 && letter[0].kind == KeyEvent::Kind::kKey &&
            letter[0].code == kt7::keyCodeOf('a') && !letter[0].shifted,
        "a plain letter after the time-out was not that letter");
  return 0;
}
