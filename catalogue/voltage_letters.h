#pragma once
// The verify-voltage letters of a ParameterCode (positions 16-18) and their voltages.

namespace kt7 {

struct VoltageLetter {
  char letter;
  float volts;
};

inline constexpr int kVoltageLetterCount = 14;

inline constexpr VoltageLetter kVoltageLetterTable[kVoltageLetterCount] = {
    {'H', 4.5f},   {'I', 4.75f}, {'J', 5.0f},  {'K', 5.25f}, {'L', 5.5f},
    {'M', 6.0f},   {'N', 6.25f}, {'O', 6.5f},  {'P', 12.0f}, {'Q', 12.5f},
    {'R', 12.75f}, {'S', 13.0f}, {'T', 21.0f}, {'U', 25.0f},
};

// The voltage of one letter; 0 (no voltage in that place) for any other character.
float voltageOfLetter(char letter);

}  // namespace kt7
