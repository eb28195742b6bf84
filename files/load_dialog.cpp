#include <fcntl.h>

#include <string>

#include "buffer/binary_image.h"
#include "buffer/file_error_box.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "files/dos_names.h"
#include "files/file_chooser.h"
#include "files/file_dialogs.h"
#include "files/file_name_field.h"
#include "files/intel_hex.h"
#include "files/load_messages.h"
#include "files/load_reasons.h"
#include "files/motorola.h"
#include "files/open_file.h"
#include "platform/console/attributes.h"
#include "screen/failure_note.h"
#include "screen/main_screen.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr int kNameMax = 29;            // characters typed
constexpr std::size_t kNameShown = 30;  // of a batch name
constexpr const char* kBlanks = "                             ";

void printAt(Kt7& kt, int row, int col, const char* text) {
  setTextPosition(kt, row, col);
  print(kt, "%s", text);
}

void showOffset(Kt7& kt, std::int32_t offset) {
  setTextPosition(kt, 5, 2);
  if (offset < 0)
    print(kt, " Load offset = -%06lX",
          static_cast<unsigned long>(0u - static_cast<unsigned>(offset)));
  else
    print(kt, " Load offset = %06lX", static_cast<unsigned long>(offset));
}

// The file into the buffer at `offset` by its name's ending, and what the load met.
LoadOutcome loadByFormat(Kt7& kt, int fd, const std::string& path, std::int32_t offset) {
  LoadOutcome o;
  const RecordRules rules{.lenient = kt.options.lenientRecords};
  o.format = formatOfName(path, rules.lenient);
  switch (o.format) {
    case FileFormat::kIntelHex:
      o.result = loadIntelHex(kt, fd, offset, rules, o.records);
      return o;
    case FileFormat::kMotorola:
      o.result = loadMotorola(kt, fd, offset, rules, o.records);
      return o;
    case FileFormat::kBinary:
      break;
  }
  // A binary image has no addresses of its own to shift down.
  if (offset < 0) offset = 0;
  o.offset = offset;
  o.result = loadBinary(kt, fd, offset, o.count, o.ignored);
  // An offset beyond the buffer stores nothing and leaves the last load's range.
  if (o.result == 0 && offset <= kBinaryLoadLimit) {
    kt.store.LoadStart = offset;
    // An empty file stores nothing; the range then names the offset alone.
    kt.store.LoadEnd = o.count > 0 ? offset + o.count - 1 : offset;
  }
  return o;
}

enum class LoadStep { kName, kOffset, kLoad };

}  // namespace

int loadDialog(Kt7& kt, const char* batchName, std::int32_t batchOffset) {
  AppState& s = kt.state;
  // A batch name is kept whole: a long path cut short would name another file, or none.
  std::string name = s.BatchMode && batchName != nullptr ? batchName : "";
  std::int32_t offset = s.BatchMode ? batchOffset : kt.device.DeviceStart;
  std::string path;
  LoadStep step = LoadStep::kName;
  while (step != LoadStep::kLoad) {
    if (step == LoadStep::kName) {
      writeText(kt, 3, 20, kBlanks, kNameMax, platform::kTextAttr);
      setTextPosition(kt, 3, 2);
      print(kt, " Load file name = %.30s", name.c_str());
      if (name.empty()) writeCells(kt, 3, 20, "*.*", 0, platform::kTextAttr);
      if (!s.BatchMode) {
        // A batch name that failed comes back cut to what the panel has room for.
        if (name.size() > kNameShown) name.resize(kNameShown);
        if (editFileName(kt, 3, 20, name, kNameMax) == kCharEsc) return -1;
      }
      int r = chooseFile(kt, name, path);
      // The chooser's box covered the menu panel's frame.
      drawMenuFrame(kt, kt.screen.FullScreenEditor == 0);
      if (r != 0) {
        if (r == -1) {
          printAt(kt, 4, 4, " File not found!");
          noteFailure(kt, FailureOf::kWord, {" File not found!"});
        }
        writeText(kt, 3, 20, kBlanks, 25, platform::kTextAttr);
        s.BatchMode = 0;
        continue;
      }
      // A " File not found!" of an earlier try is no longer true.
      writeText(kt, 4, 4, kBlanks, 16, platform::kTextAttr);
      setTextPosition(kt, 3, 20);
      print(kt, "%.28s", path.c_str());
      step = LoadStep::kOffset;
    }
    showOffset(kt, offset);
    if (s.BatchMode) {
      step = LoadStep::kLoad;
    } else if (editHexField(kt, 5, 17, offset, 8, true) == kCharEsc) {
      step = LoadStep::kName;
    } else {
      int answer = askYesNo(kt, 7, 2);
      step = answer == 0          ? LoadStep::kLoad
             : answer == kCharEsc ? LoadStep::kOffset
                                  : LoadStep::kName;
    }
  }

  OpenFile file(path, O_RDONLY);
  if (file.fd() < 0) {
    // The operator learns why, as after a read that fails.
    showFileErrorBox(kt, " Can not read the file.", file.error());
    s.BatchMode = 0;
    return -1;
  }
  s.FileName = std::string(baseName(path));
  const LoadOutcome loaded = loadByFormat(kt, file.fd(), path, offset);
  const int lines = showLoadMessages(kt, loaded.dataIgnored(), loaded.badRecord());
  // The reasons go out before the key wait, which may end a run that has no keys.
  for (const std::string& line : loadReasons(path, loaded, kt.options.lenientRecords))
    kt.pc.err << line << '\n';
  // A batch goes on to write a chip: not without the data that were left out.
  const bool failed = loaded.result != 0 || (loaded.dataIgnored() && s.BatchMode);
  if (failed) s.BatchMode = 0;
  if (loaded.result == 0) refreshStatusPanel(kt);
  // From the menu and from the editor alike: what the buffer now holds, for the guard of the
  // image and the report.
  if (!failed && kt.hooks.loaded) kt.hooks.loaded(kt);
  // What the load showed stays until the operator has seen it.
  if (lines > 0) waitUnderMessages(kt, kLoadMessageRow + lines);
  return failed ? -1 : 0;
}

}  // namespace kt7
