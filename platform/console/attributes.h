#pragma once
// The text screen's attribute bytes: the character's colour in the low nibble, the background's
// in the high. Screens name them, never write the numbers; paintSpan's asBackground moves one to
// the high nibble.
#include <cstdint>

namespace kt7::platform {

inline constexpr std::uint8_t kBlankAttr = 0x00;  // black: the row a scroll leaves free
inline constexpr std::uint8_t kLabelAttr = 0x02;  // green: labels and key hints
inline constexpr std::uint8_t kFrameAttr = 0x03;  // cyan: frames; as background, titles
inline constexpr std::uint8_t kTextAttr =
    0x07;  // grey: text, a cleared cell; as background, the highlight
inline constexpr std::uint8_t kPassAttr = 0x0A;    // bright green: a chip that passed
inline constexpr std::uint8_t kFailAttr = 0x0C;    // bright red: a chip that failed
inline constexpr std::uint8_t kPromptAttr = 0x0E;  // yellow: what the operator must do next
inline constexpr std::uint8_t kBrightAttr = 0x0F;  // white: the figures that matter most

}  // namespace kt7::platform
