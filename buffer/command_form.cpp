#include "buffer/command_form.h"

#include "core/buffer_context.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr int kColumn = 4;
constexpr int kStartRow = 4, kEndRow = 6, kThirdRow = 8;
constexpr int kAddressDigits = 6;

enum class FormField { kStart, kEnd, kThird, kConfirm };

void drawFormField(BufferContext& kt, int row, const char* label, std::int32_t value, int digits) {
  setTextPosition(kt, row, kColumn);
  print(kt, "%s%0*lX", label, digits,
        static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
}

}  // namespace

void drawFormTitle(BufferContext& kt, const CommandForm& form) {
  setTextPosition(kt, 2, kColumn);
  print(kt, "%s", form.title);
  paintSpan(kt, 2, kColumn, 44, platform::kFrameAttr, true);
}

void drawFormRange(BufferContext& kt, const CommandForm& form, std::int32_t start,
                   std::int32_t end) {
  drawFormField(kt, kStartRow, form.startLabel, start, kAddressDigits);
  drawFormField(kt, kEndRow, form.endLabel, end, kAddressDigits);
}

bool runCommandForm(BufferContext& kt, const CommandForm& form, std::int32_t& start,
                    std::int32_t& end, std::int32_t& third) {
  const FormField last = form.thirdLabel != nullptr ? FormField::kThird : FormField::kEnd;
  FormField step = FormField::kStart;
  for (;;) {
    switch (step) {
      case FormField::kStart:
        drawFormField(kt, kStartRow, form.startLabel, start, kAddressDigits);
        if (editHexField(kt, kStartRow, form.fieldColumn, start, kAddressDigits, false) == kCharEsc)
          return false;
        step = FormField::kEnd;
        break;
      case FormField::kEnd:
        drawFormField(kt, kEndRow, form.endLabel, end, kAddressDigits);
        if (editHexField(kt, kEndRow, form.fieldColumn, end, kAddressDigits, false) == kCharEsc) {
          step = FormField::kStart;
        } else if (start > end) {
          end = kt.store.BufferTop;  // and the end is asked again, without a message
        } else {
          step = last == FormField::kThird ? FormField::kThird : FormField::kConfirm;
        }
        break;
      case FormField::kThird:
        drawFormField(kt, kThirdRow, form.thirdLabel, third, form.thirdDigits);
        step = editHexField(kt, kThirdRow, form.fieldColumn, third, form.thirdDigits, false) ==
                       kCharEsc
                   ? FormField::kEnd
                   : FormField::kConfirm;
        break;
      case FormField::kConfirm:
        switch (askYesNo(kt, form.confirmRow, kColumn)) {
          case 0:
            return true;
          case kCharEsc:
            step = last;
            break;
          default:
            step = FormField::kStart;
            break;
        }
        break;
    }
  }
}

}  // namespace kt7
