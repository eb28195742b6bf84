#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "buffer/disk_full_box.h"
#include "buffer/file_error_box.h"
#include "core/kt7.h"
#include "files/directory_search.h"
#include "files/dos_names.h"
#include "files/file_dialogs.h"
#include "files/file_name_field.h"
#include "files/format_menu.h"
#include "files/open_file.h"
#include "files/save_file.h"
#include "platform/console/attributes.h"
#include "screen/failure_note.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

constexpr int kNameMax = 29;
constexpr const char* kBlanks = "                                  ";  // 34

void printAt(Kt7& kt, int row, int col, const char* text) {
  setTextPosition(kt, row, col);
  print(kt, "%s", text);
}

void blank(Kt7& kt, int row, int col, int count) {
  writeText(kt, row, col, kBlanks, count, platform::kTextAttr);
}

// The file that a save name means: an existing file as the loader would find it (the exact
// name first, then one that differs only in case), otherwise the name as typed. `exists` says
// whether an ordinary file is there; hidden files count, so that none is overwritten unasked.
std::string saveTarget(const std::string& name, bool& exists) {
  exists = false;
  PatternParts parts = splitPattern(name);
  std::string found;
  if (hasWildcards(parts.filePart)) {
    std::vector<DirectoryEntry> entries;
    if (searchDirectory(parts.directory, parts.filePart, "", entries) == 0)
      for (const DirectoryEntry& e : entries) exists = exists || !e.directory;
    return name;
  }
  if (parts.filePart.empty() || findName(parts.directory, parts.filePart, found) != 0) return name;
  std::string target =
      parts.directory.empty()
          ? found
          : parts.directory + (isPathSeparator(parts.directory.back()) ? "" : "/") + found;
  struct stat st {};
  exists = ::stat(hostPath(target).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  return target;
}

// " There is a same name file." and the rewrite question: true for "Y".
bool rewriteAgreed(Kt7& kt) {
  clearWindow(kt, 5, 8, 7, 48, platform::kTextAttr);
  printAt(kt, 5, 10, " There is a same name file.");
  paintFrame(kt, 5, 8, 40, 3, platform::kFrameAttr);
  printAt(kt, 6, 10, "Do you wait to rewrite it? (Y/N)? ");
  // Until the answer comes the file is kept: in a run where none can come, that is why it stops.
  noteFailure(kt, FailureOf::kWord, {" There is a same name file."});
  char answer = 0;
  while (answer != 'Y' && answer != 'N') {
    answer = charOf(readKey(kt));
    if (answer >= 'a' && answer <= 'z') answer = static_cast<char>(answer - ('a' - 'A'));
  }
  clearWindow(kt, 5, 8, 7, 48, platform::kTextAttr);
  return answer == 'Y';
}

FileFormat formatOfChoice(int choice) {
  return choice == 1   ? FileFormat::kIntelHex
         : choice == 2 ? FileFormat::kMotorola
                       : FileFormat::kBinary;
}

// What the dialog has gathered, from the name to the range.
struct SaveForm {
  std::string name;    // as typed, or as the batch gave it
  std::string target;  // the file it means
  FileFormat format = FileFormat::kBinary;
  std::int32_t start = 0, end = 0;
};

// The questions in order; each step answers with the one to ask next. kLeave: Esc at the name.
enum class SaveStep { kName, kFormat, kStart, kEnd, kConfirm, kWrite, kLeave };

SaveStep askName(Kt7& kt, SaveForm& f) {
  AppState& s = kt.state;
  if (!s.BatchMode) {
    // The field starts empty, and shows no earlier name for the first keys to cut into.
    f.name.clear();
    blank(kt, 3, 20, kNameMax);
  }
  setTextPosition(kt, 3, 2);
  print(kt, " Save file name = %.30s", f.name.c_str());
  if (!s.BatchMode && editFileName(kt, 3, 20, f.name, kNameMax) == kCharEsc)
    return SaveStep::kLeave;
  blank(kt, 4, 4, 34);
  if (f.name.empty()) {
    // A batch name left empty would come back here for ever.
    s.BatchMode = 0;
    return SaveStep::kName;
  }
  // There are no drives to save on.
  if (beginsWithDrive(f.name)) {
    printAt(kt, 4, 4, " Bad file name");
    noteFailure(kt, FailureOf::kWord, {" Bad file name"});
    blank(kt, 3, 20, 25);
    s.BatchMode = 0;
    return SaveStep::kName;
  }
  bool exists = false;
  f.target = saveTarget(f.name, exists);
  // --overwrite answers the question for a batch, which has nobody to answer it.
  const bool answered = s.BatchMode && kt.options.production.overwrite;
  if (exists && !answered && !rewriteAgreed(kt)) {
    blank(kt, 3, 21, 28);
    s.BatchMode = 0;
    return SaveStep::kName;
  }
  return SaveStep::kFormat;
}

SaveStep askFormat(Kt7& kt, SaveForm& f) {
  printAt(kt, 5, 2, " Format = ");
  std::string label;
  if (kt.state.BatchMode) {
    f.format = formatOfName(f.name, kt.options.lenientRecords);
    label = kFormatLabels[static_cast<int>(f.format)];
  } else {
    int choice = chooseFormat(kt, label, 6, 5);
    if (choice == kCharEsc) {
      blank(kt, 5, 18, 25);
      return SaveStep::kName;
    }
    f.format = formatOfChoice(choice);
  }
  printAt(kt, 5, 11, label.c_str());
  return SaveStep::kStart;
}

SaveStep askStart(Kt7& kt, SaveForm& f) {
  setTextPosition(kt, 7, 2);
  print(kt, " Save top address = %06lX", static_cast<unsigned long>(f.start));
  if (!kt.state.BatchMode && editHexField(kt, 7, 22, f.start, 6, false) == kCharEsc) {
    blank(kt, 7, 2, 29);
    blank(kt, 9, 2, 29);
    return SaveStep::kFormat;
  }
  return SaveStep::kEnd;
}

SaveStep askEnd(Kt7& kt, SaveForm& f) {
  AppState& s = kt.state;
  setTextPosition(kt, 9, 2);
  print(kt, " Save end address = %06lX", static_cast<unsigned long>(f.end));
  if (!s.BatchMode && editHexField(kt, 9, 22, f.end, 6, false) == kCharEsc) return SaveStep::kStart;
  // A range outside the buffer goes back to its start without a word.
  if (f.start < 0 || f.end > kt.store.BufferTop || f.start > f.end) {
    noteFailure(kt, FailureOf::kWord, {"the range is not within the buffer"});
    s.BatchMode = 0;
    return SaveStep::kStart;
  }
  return SaveStep::kConfirm;
}

SaveStep confirmSave(Kt7& kt, SaveForm&) {
  if (kt.state.BatchMode) return SaveStep::kWrite;
  int answer = askYesNo(kt, 11, 2);
  if (answer == kCharEsc) return SaveStep::kEnd;
  if (answer != 0) {
    clearWindow(kt, 3, 2, 9, 48, platform::kTextAttr);
    return SaveStep::kName;
  }
  return SaveStep::kWrite;
}

using StepFunction = SaveStep (*)(Kt7&, SaveForm&);
// Indexed by SaveStep, up to kConfirm.
constexpr StepFunction kSteps[] = {askName, askFormat, askStart, askEnd, confirmSave};

// The file created (or emptied) and written; a failure ends batch mode.
int writeSaveFile(Kt7& kt, const SaveForm& f) {
  AppState& s = kt.state;
  // A name with wildcards names no file that can be made.
  if (hasWildcards(f.target)) {
    showFileErrorBox(kt, " Can not create the file.", EINVAL);
    s.BatchMode = 0;
    return -1;
  }
  OpenFile file(hostPath(f.target), O_WRONLY | O_CREAT | O_TRUNC);
  if (file.fd() < 0) {
    showFileErrorBox(kt, " Can not create the file.", file.error());
    s.BatchMode = 0;
    return -1;
  }
  int result = saveByFormat(kt, f.format, file.fd(), f.start, f.end);
  // A close that fails lost the last of the data on its way to the disk.
  if (file.close() != 0 && result == 0) {
    showDiskFullBox(kt);
    result = -1;
  }
  if (result != 0) s.BatchMode = 0;
  return result;
}

}  // namespace

int saveDialog(Kt7& kt, const char* batchName, std::int32_t batchStart, std::int32_t batchEnd) {
  const AppState& s = kt.state;
  SaveForm form;
  form.start = kt.device.DeviceStart;
  form.end = kt.store.BufferTop;
  if (s.BatchMode) {
    form.name = batchName != nullptr ? batchName : "";
    if (batchStart != 0) form.start = batchStart;
    if (batchEnd != 0) form.end = batchEnd;
  }
  SaveStep step = SaveStep::kName;
  while (step != SaveStep::kWrite) {
    if (step == SaveStep::kLeave) return -1;
    step = kSteps[static_cast<int>(step)](kt, form);
  }
  return writeSaveFile(kt, form);
}

}  // namespace kt7
