#include "catalogue/voltage_letters.h"

namespace kt7 {

float voltageOfLetter(char letter) {
  for (const VoltageLetter& entry : kVoltageLetterTable)
    if (entry.letter == letter) return entry.volts;
  return 0.0f;
}

}  // namespace kt7
