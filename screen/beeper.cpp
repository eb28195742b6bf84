#include "screen/screen.h"

#include "core/screen_context.h"
#include "core/ticks.h"

namespace kt7 {

void speaker(ScreenContext& kt, int on) {
  kt.speaker.tone(on == 1);
}

void beep(ScreenContext& kt) {
  speaker(kt, 1);
  waitTicks(kt, 3);
  speaker(kt, 0);
}

void tripleBeep(ScreenContext& kt) {
  for (int tone = 0; tone < 3; ++tone) {
    speaker(kt, 1);
    waitTicks(kt, 1);
    speaker(kt, 0);
    if (tone < 2) waitTicks(kt, 2);
  }
}

}  // namespace kt7
