#include "screen/screen.h"

#include "core/kt7.h"
#include "core/ticks.h"

namespace kt7 {

void speaker(Kt7& kt, int on) {
  kt.pc.speaker.tone(on == 1);
}

void beep(Kt7& kt) {
  speaker(kt, 1);
  waitTicks(kt, 3);
  speaker(kt, 0);
}

void tripleBeep(Kt7& kt) {
  for (int tone = 0; tone < 3; ++tone) {
    speaker(kt, 1);
    waitTicks(kt, 1);
    speaker(kt, 0);
    if (tone < 2) waitTicks(kt, 2);
  }
}

}  // namespace kt7
