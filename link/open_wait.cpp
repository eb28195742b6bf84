#include "link/open_wait.h"

#include <charconv>
#include <string>

#include "core/link_context.h"
#include "link/serial_port.h"
#include "platform/signals.h"
#include "screen/screen.h"

namespace kt7 {
namespace {
// How often the wait looks at the keys (Esc ends it), and, in a run where no key can come, at
// the carrier and the silence: each look wakes a real-time wait, which costs more than the look.
constexpr std::int64_t kKeyLookNs = 20'000'000;
constexpr std::int64_t kNoKeysLookNs = 100'000'000;
}  // namespace

std::int64_t silenceLimitNs(LinkContext& kt) {
  std::optional<std::string> text = kt.env ? kt.env("KT7_SILENCE") : std::nullopt;
  if (!text) return kDefaultSilenceNs;
  long seconds = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seconds);
  if (ec != std::errc() || end != text->data() + text->size() || seconds <= 0 ||
      seconds > 1'000'000'000)
    return kDefaultSilenceNs;
  return static_cast<std::int64_t>(seconds) * 1'000'000'000;
}

void beginOpenWait(LinkContext& kt, OpenWait& wait) {
  wait.quietSince = kt.clock.now();
  wait.nextKeyLook = wait.quietSince;
  wait.silenceNs = silenceLimitNs(kt);
}

void openWaitActivity(LinkContext& kt, OpenWait& wait) {
  (void)kt;
  // Noted now, timed at the next look: a sender notes every byte.
  wait.active = true;
}

bool openWaitEnds(LinkContext& kt, OpenWait& wait) {
  std::int64_t now = kt.clock.now();
  if (wait.active) {
    wait.quietSince = now;
    wait.active = false;
  }
  // A line that has hung up brings nothing more: the wait ends at once, not at its next look.
  if (lineHungUp(kt)) return true;
  if (now < wait.nextKeyLook) return false;
  wait.nextKeyLook = now + (kt.console.keySource() ? kKeyLookNs : kNoKeysLookNs);
  // A signal is acted on within the wait, not only when the program next idles.
  platform::throwIfTerminated();
  if (!carrierPresent(kt)) return true;
  platform::Console& console = kt.console;
  if (!console.keySource()) return now - wait.quietSince >= wait.silenceNs;
  while (keyReady(kt))
    if ((readKey(kt) & 0xFF) == 0x1B) return true;
  return false;
}

}  // namespace kt7
