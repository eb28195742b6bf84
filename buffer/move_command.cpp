#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "buffer/binary_image.h"
#include "buffer/buffer_commands.h"
#include "buffer/buffer_store.h"
#include "buffer/command_form.h"
#include "buffer/disk_full_box.h"
#include "buffer/fd_io.h"
#include "core/buffer_context.h"
#include "core/temp_file.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr CommandForm kMoveForm = {
    " Move buffer data. ",
    "Start address of source    = ",
    "End address of source      = ",
    "Top address of destination = ",
    6,
    33,
    10,
};

// The error output takes the message as it stands. The screen's code page has no Japanese
// characters, so the console shows it transliterated, at the text position as console output,
// cut at the last column so that it cannot wrap into the row below.
void reportNoTempFile(BufferContext& kt, const std::string& error) {
  kt.err << "テンポラリファイルを作成できません: " << error << '\n';
  std::string text = "Tenporari fairu o sakusei dekimasen: " + error;
  int room = platform::kColumns - kt.console.cursorCol + 1;
  if (room < 0) room = 0;
  // A line that reaches the last column has already taken the position to the next row.
  bool fills = text.size() >= static_cast<std::size_t>(room);
  text.resize(std::min(text.size(), static_cast<std::size_t>(room)));
  print(kt, fills ? "%s" : "%s\n", text.c_str());
}

bool insideWindow(const BufferContext& kt, std::int64_t first, std::int64_t last) {
  return isResident(kt, first) && isResident(kt, last);
}

}  // namespace

void moveCommand(BufferContext& kt, std::int32_t, std::int32_t) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t destination = 0;
  drawFormTitle(kt, kMoveForm);
  if (!runCommandForm(kt, kMoveForm, start, end, destination)) return;
  showCursor(kt, 0);
  moveRange(kt, start, end, destination);
  showCursor(kt, 1);
}

int moveRange(BufferContext& kt, std::int32_t start, std::int32_t end, std::int32_t destination) {
  if (destination == start || end < start) return 0;
  std::int64_t length = std::int64_t{end} - start + 1;
  if (insideWindow(kt, start, end) && insideWindow(kt, destination, destination + length - 1)) {
    std::uint8_t* window = windowForWrite(kt, kt.store.WindowStart);
    std::memmove(window + (destination - kt.store.WindowStart),
                 window + (start - kt.store.WindowStart), static_cast<std::size_t>(length));
    return 0;
  }

  // The whole range goes out to the file before any of it comes back, so overlapping ranges come
  // out right in either direction.
  std::string error;
  TempFile copy = TempFile::create(kt.store.tempDir, kFirstTempNumber, error);
  if (!copy.isOpen()) {
    reportNoTempFile(kt, error);
    return -1;
  }
  int result = saveBinary(kt, copy.fd(), start, end);
  if (result == kWriteFailed) {
    showDiskFullBox(kt);
    result = -1;
  }
  if (result == 0) {
    std::int32_t count = 0;
    if (::lseek(copy.fd(), 0, SEEK_SET) != 0 ||
        loadBinary(kt, copy.fd(), destination, count) != 0 || count != length)
      result = -1;
  }
  copy.remove();
  return result;
}

}  // namespace kt7
