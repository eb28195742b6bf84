#include "files/file_name_field.h"

#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"

namespace kt7 {

int editFileName(Kt7& kt, int row, int col, std::string& text, int maxLength) {
  std::string work = text;
  auto length = [&] { return static_cast<int>(work.size()); };
  setTextPosition(kt, row, col + length());
  showCursor(kt, 1);
  int result = 0;
  for (;;) {
    std::uint16_t key = readKey(kt);
    std::uint8_t scan = scanCodeOf(key);
    auto ch = static_cast<unsigned char>(charOf(key));
    if (scan == kScanEsc) {
      result = kCharEsc;
      break;
    }
    if (scan == kScanEnter) break;
    if (scan == kScanBackspace) {
      if (work.empty()) continue;
      work.pop_back();
      writeCells(kt, row, col, work.c_str(), maxLength, platform::kTextAttr);
      writeCells(kt, row, col + length(), " ", 0, platform::kTextAttr);
      setTextPosition(kt, row, col + length());
      continue;
    }
    if (ch < 0x20 || length() >= maxLength) continue;
    // The first character typed removes a hint such as "*.*".
    if (work.empty()) writeCells(kt, row, col, "          ", 0, platform::kTextAttr);
    setTextPosition(kt, row, col + length());
    print(kt, "%c", ch);
    work += static_cast<char>(ch);
  }
  text = work;
  showCursor(kt, 0);
  return result;
}

}  // namespace kt7
