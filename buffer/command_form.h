#pragma once
// The form that the fill, move and swap commands share: a highlighted title, two address fields
// and an optional third field, each printed at column 4, then the confirmation.
#include <cstdint>

namespace kt7 {

struct BufferContext;

struct CommandForm {
  const char* title;
  const char* startLabel;  // row 4
  const char* endLabel;    // row 6
  const char* thirdLabel;  // row 8, or nullptr
  int thirdDigits;         // 6 for an address, 2 for a byte
  int fieldColumn;
  int confirmRow;
};

// The title on row 2 with its highlight.
void drawFormTitle(BufferContext& kt, const CommandForm& form);
// The start and end rows with these values, as the form shows them before asking.
void drawFormRange(BufferContext& kt, const CommandForm& form, std::int32_t start,
                   std::int32_t end);
// Asks the fields and the confirmation, Esc stepping back a field: true when the operator said
// yes, false when Esc left the first field.
bool runCommandForm(BufferContext& kt, const CommandForm& form, std::int32_t& start,
                    std::int32_t& end, std::int32_t& third);

}  // namespace kt7
