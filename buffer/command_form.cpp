#include "buffer/command_form.h"

#include "core/buffer_context.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr int kColumn = 4;
constexpr int kStartRow = 4, kEndRow = 6, kThirdRow = 8;
constexpr int kAddressDigits = 6;

enum class Step { start, end, third, confirm };

void drawFormField(BufferContext& kt, int row, const char* label, std::int32_t value, int digits) {
  setTextPosition(kt, row, kColumn);
  print(kt, "%s%0*lX", label, digits,
        static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
}

}  // namespace

void drawFormTitle(BufferContext& kt, const CommandForm& form) {
  setTextPosition(kt, 2, kColumn);
  print(kt, "%s", form.title);
  paintSpan(kt, 2, kColumn, 44, 3, true);
}

void drawFormRange(BufferContext& kt, const CommandForm& form, std::int32_t start,
                   std::int32_t end) {
  drawFormField(kt, kStartRow, form.startLabel, start, kAddressDigits);
  drawFormField(kt, kEndRow, form.endLabel, end, kAddressDigits);
}

bool runCommandForm(BufferContext& kt, const CommandForm& form, std::int32_t& start,
                    std::int32_t& end, std::int32_t& third) {
  const Step last = form.thirdLabel != nullptr ? Step::third : Step::end;
  Step step = Step::start;
  for (;;) {
    switch (step) {
      case Step::start:
        drawFormField(kt, kStartRow, form.startLabel, start, kAddressDigits);
        if (editHexField(kt, kStartRow, form.fieldColumn, start, kAddressDigits, false) == kCharEsc)
          return false;
        step = Step::end;
        break;
      case Step::end:
        drawFormField(kt, kEndRow, form.endLabel, end, kAddressDigits);
        if (editHexField(kt, kEndRow, form.fieldColumn, end, kAddressDigits, false) == kCharEsc) {
          step = Step::start;
        } else if (start > end) {
          end = kt.store.BufferTop;  // and the end is asked again, without a message
        } else {
          step = last == Step::third ? Step::third : Step::confirm;
        }
        break;
      case Step::third:
        drawFormField(kt, kThirdRow, form.thirdLabel, third, form.thirdDigits);
        step = editHexField(kt, kThirdRow, form.fieldColumn, third, form.thirdDigits, false) ==
                       kCharEsc
                   ? Step::end
                   : Step::confirm;
        break;
      case Step::confirm:
        switch (askYesNo(kt, form.confirmRow, kColumn)) {
          case 0:
            return true;
          case kCharEsc:
            step = last;
            break;
          default:
            step = Step::start;
            break;
        }
        break;
    }
  }
}

}  // namespace kt7
