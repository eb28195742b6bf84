#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "buffer/binary_image.h"
#include "buffer/disk_full_box.h"
#include "buffer/file_error_box.h"
#include "core/kt7.h"
#include "files/directory_search.h"
#include "files/dos_names.h"
#include "files/file_dialogs.h"
#include "files/file_name_field.h"
#include "files/format_menu.h"
#include "files/intel_hex.h"
#include "files/motorola.h"
#include "files/open_file.h"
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
  writeText(kt, row, col, kBlanks, count, 0x07);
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
  clearWindow(kt, 5, 8, 7, 48, 0x07);
  printAt(kt, 5, 10, " There is a same name file.");
  paintFrame(kt, 5, 8, 40, 3, 3);
  printAt(kt, 6, 10, "Do you wait to rewrite it? (Y/N)? ");
  // Until the answer comes the file is kept: in a run where none can come, that is why it stops.
  noteFailure(kt, FailureOf::word, {" There is a same name file."});
  char answer = 0;
  while (answer != 'Y' && answer != 'N') {
    answer = charOf(readKey(kt));
    if (answer >= 'a' && answer <= 'z') answer = static_cast<char>(answer - ('a' - 'A'));
  }
  clearWindow(kt, 5, 8, 7, 48, 0x07);
  return answer == 'Y';
}

FileFormat formatOfChoice(int choice) {
  return choice == 1   ? FileFormat::kIntelHex
         : choice == 2 ? FileFormat::kMotorola
                       : FileFormat::kBinary;
}

int writeByFormat(Kt7& kt, FileFormat format, int fd, std::int32_t start, std::int32_t end) {
  switch (format) {
    case FileFormat::kIntelHex:
      return saveIntelHex(kt, fd, start, end);
    case FileFormat::kMotorola:
      return saveMotorola(kt, fd, start, end);
    case FileFormat::kBinary:
      break;
  }
  return saveBinary(kt, fd, start, end);
}

enum class Step { kName, kFormat, kStart, kEnd, kConfirm, kWrite };

}  // namespace

int saveDialog(Kt7& kt, const char* batchName, std::int32_t batchStart, std::int32_t batchEnd) {
  AppState& s = kt.state;
  std::int32_t start = s.DeviceStart;
  std::int32_t end = s.BufferTop;
  std::string name;
  if (s.BatchMode) {
    name = batchName != nullptr ? batchName : "";
    if (batchStart != 0) start = batchStart;
    if (batchEnd != 0) end = batchEnd;
  }
  std::string target;
  FileFormat format = FileFormat::kBinary;
  Step step = Step::kName;
  while (step != Step::kWrite) {
    switch (step) {
      case Step::kName: {
        if (!s.BatchMode) {
          // The field starts empty, and shows no earlier name for the first keys to cut into.
          name.clear();
          blank(kt, 3, 20, kNameMax);
        }
        setTextPosition(kt, 3, 2);
        print(kt, " Save file name = %.30s", name.c_str());
        if (!s.BatchMode && editFileName(kt, 3, 20, name, kNameMax) == kCharEsc) return -1;
        blank(kt, 4, 4, 34);
        if (name.empty()) {
          // A batch name left empty would come back here for ever.
          s.BatchMode = 0;
          break;
        }
        // There are no drives to save on.
        if (beginsWithDrive(name)) {
          printAt(kt, 4, 4, " Bad file name");
          noteFailure(kt, FailureOf::word, {" Bad file name"});
          blank(kt, 3, 20, 25);
          s.BatchMode = 0;
          break;
        }
        bool exists = false;
        target = saveTarget(name, exists);
        // --overwrite answers the question for a batch, which has nobody to answer it.
        const bool answered = s.BatchMode && kt.options.production.overwrite;
        if (exists && !answered && !rewriteAgreed(kt)) {
          blank(kt, 3, 21, 28);
          s.BatchMode = 0;
          break;
        }
        step = Step::kFormat;
        break;
      }
      case Step::kFormat: {
        printAt(kt, 5, 2, " Format = ");
        std::string label;
        if (s.BatchMode) {
          format = formatOfName(name, kt.options.lenientRecords);
          label = kFormatLabels[static_cast<int>(format)];
        } else {
          int choice = chooseFormat(kt, label, 6, 5);
          if (choice == kCharEsc) {
            blank(kt, 5, 18, 25);
            step = Step::kName;
            break;
          }
          format = formatOfChoice(choice);
        }
        printAt(kt, 5, 11, label.c_str());
        step = Step::kStart;
        break;
      }
      case Step::kStart:
        setTextPosition(kt, 7, 2);
        print(kt, " Save top address = %06lX", static_cast<unsigned long>(start));
        step = Step::kEnd;
        if (!s.BatchMode && editHexField(kt, 7, 22, start, 6, false) == kCharEsc) {
          blank(kt, 7, 2, 29);
          blank(kt, 9, 2, 29);
          step = Step::kFormat;
        }
        break;
      case Step::kEnd:
        setTextPosition(kt, 9, 2);
        print(kt, " Save end address = %06lX", static_cast<unsigned long>(end));
        if (!s.BatchMode && editHexField(kt, 9, 22, end, 6, false) == kCharEsc) {
          step = Step::kStart;
          break;
        }
        step = Step::kConfirm;
        // A range outside the buffer goes back to its start without a word.
        if (start < 0 || end > s.BufferTop || start > end) {
          noteFailure(kt, FailureOf::word, {"the range is not within the buffer"});
          s.BatchMode = 0;
          step = Step::kStart;
        }
        break;
      case Step::kConfirm: {
        step = Step::kWrite;
        if (s.BatchMode) break;
        int answer = askYesNo(kt, 11, 2);
        if (answer == kCharEsc) {
          step = Step::kEnd;
        } else if (answer != 0) {
          clearWindow(kt, 3, 2, 9, 48, 0x07);
          step = Step::kName;
        }
        break;
      }
      case Step::kWrite:
        break;
    }
  }

  // A name with wildcards names no file that can be made.
  if (hasWildcards(target)) {
    showFileErrorBox(kt, " Can not create the file.", EINVAL);
    s.BatchMode = 0;
    return -1;
  }
  OpenFile file(hostPath(target), O_WRONLY | O_CREAT | O_TRUNC);
  if (file.fd() < 0) {
    showFileErrorBox(kt, " Can not create the file.", file.error());
    s.BatchMode = 0;
    return -1;
  }
  int result = writeByFormat(kt, format, file.fd(), start, end) == 0 ? 0 : -1;
  // A close that fails lost the last of the data on its way to the disk.
  if (file.close() != 0 && result == 0) {
    showDiskFullBox(kt);
    result = -1;
  }
  if (result != 0) s.BatchMode = 0;
  return result;
}

}  // namespace kt7
