#include "files/file_chooser.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "core/kt7.h"
#include "files/dos_names.h"
#include "platform/console/attributes.h"
#include "screen/screen.h"
#include "screen/scroll_list.h"

namespace kt7 {
namespace {

constexpr int kColumns = 3;      // entries to a row
constexpr int kCellWidth = 16;   // characters of an entry
constexpr int kRowShown = 47;    // of the row's 48 characters
constexpr int kBoxTop = 4;       // the box's top row; the list starts below it
constexpr int kListCol = 4;      // the list's first column
constexpr int kMaxVisible = 10;  // rows of a long list

// The directory current when the chooser began, put back on every way out.
class CurrentDirectory {
 public:
  CurrentDirectory() : fd_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~CurrentDirectory() {
    if (fd_ < 0) return;
    if (::fchdir(fd_) != 0) {
      // Nothing better is left to do than to stay where the chooser went.
    }
    ::close(fd_);
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;
  bool known() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool changeInto(std::string_view directory) {
  return ::chdir(hostPath(directory).c_str()) == 0;
}

// One entry as its cell shows it: a directory as "<name>" and two spaces, a file as its name, each
// cut to the cell.
std::string cellText(const DirectoryEntry& e) {
  char cell[kCellWidth + 1];
  if (e.directory)
    std::snprintf(cell, sizeof cell, "<%-12.12s>  ", e.name.c_str());
  else
    std::snprintf(cell, sizeof cell, "%-16.16s", e.name.c_str());
  return cell;
}

// The text of one list row, padded to the width shown.
std::string rowText(const std::vector<DirectoryEntry>& list, int row) {
  std::string text;
  for (int c = 0; c < kColumns; ++c) {
    std::size_t i = static_cast<std::size_t>(row * kColumns + c);
    if (i < list.size()) text += cellText(list[i]);
  }
  text.resize(kRowShown, ' ');
  return text;
}

// The box of the current list and the cursor's column in it.
struct ChooserBox {
  ScrollList rows;
  int column = 0;
  int height = 0;  // 0 while no box is shown
};

void showBox(Kt7& kt, ChooserBox& box, const std::vector<DirectoryEntry>& list) {
  int n = static_cast<int>(list.size());
  int listRows = (n + kColumns - 1) / kColumns;
  int visible = n < kMaxVisible * kColumns ? listRows : kMaxVisible;
  box.height = visible + 2;
  box.column = 0;
  box.rows = ScrollList{.top = kBoxTop + 1,
                        .rows = visible,
                        .left = kListCol,
                        .right = kListCol + kRowShown - 1,
                        .highlightCol = kListCol,
                        .highlightWidth = 14,
                        .count = listRows,
                        .wrap = false,
                        .drawEntry = [&list](ScreenContext& k, int r, int row) {
                          writeText(k, r, kListCol, rowText(list, row).c_str(), kRowShown,
                                    platform::kTextAttr);
                        }};
  showCursor(kt, 0);
  clearWindow(kt, kBoxTop, 2, kBoxTop - 1 + box.height, 51, platform::kTextAttr);
  setTextPosition(kt, kBoxTop, 4);
  print(kt, " Select file.");
  paintFrame(kt, kBoxTop, 2, 50, box.height, platform::kFrameAttr);
  drawListRows(kt, box.rows);
}

void clearBox(Kt7& kt, const ChooserBox& box) {
  if (box.height > 0)
    clearWindow(kt, kBoxTop, 2, kBoxTop - 1 + box.height, 51, platform::kTextAttr);
}

// Keys on the shown list until an entry is taken (its number) or Esc (-1).
int pickEntry(Kt7& kt, ChooserBox& box, int count) {
  ScrollList& rows = box.rows;
  for (;;) {
    rows.highlightCol = kListCol + kCellWidth * box.column;
    std::uint16_t key = listKey(kt, rows);
    switch (scanCodeOf(key)) {
      case kScanEsc:
        return -1;
      case kScanLeft:
        if (box.column > 0)
          --box.column;
        else if (listUp(kt, rows))
          box.column = kColumns - 1;
        break;
      case kScanRight:
        if (box.column < kColumns - 1)
          ++box.column;
        else if (listDown(kt, rows))
          box.column = 0;
        break;
      case kScanEnter: {
        // The last row may end in empty cells, where Enter does nothing.
        int entry = kColumns * rows.cursor + box.column;
        if (entry < count) return entry;
        break;
      }
      default:
        break;
    }
  }
}

int choose(Kt7& kt, std::string_view pattern, std::string& path, ChooserBox& box) {
  std::string pat = pattern.empty() ? "*.*" : std::string(pattern);
  // No drives here: a name that begins with one cannot be selected.
  if (beginsWithDrive(pat)) return -1;
  // A trailing separator, "\" alone included, lists everything there.
  if (isPathSeparator(pat.back())) pat += "*.*";
  PatternParts parts = splitPattern(pat);
  if (!parts.directory.empty() && !changeInto(parts.directory)) return -1;
  std::string filePart = parts.filePart;

  std::vector<DirectoryEntry> list;
  bool shown = false;
  for (;;) {
    int n = listDirectory(filePart, list);
    if (n == -2) {
      if (!changeInto(list.front().name)) return -1;
      filePart = "*.*";
      n = listDirectory(filePart, list);
    }
    if (n <= 0) return -1;
    int entry = 0;
    if (n > 1 || shown) {
      showBox(kt, box, list);
      shown = true;
      entry = pickEntry(kt, box, n);
      if (entry < 0) return kCharEsc;
    }
    const DirectoryEntry& chosen = list[static_cast<std::size_t>(entry)];
    if (!chosen.directory) {
      char cwd[PATH_MAX];
      if (::getcwd(cwd, sizeof cwd) == nullptr) return -1;
      path = cwd;
      if (path.back() != '/') path += '/';
      path += chosen.name;
      return 0;
    }
    if (!changeInto(chosen.name)) return -1;
    clearBox(kt, box);
    filePart = "*.*";
  }
}

}  // namespace

int listDirectory(std::string_view pattern, std::vector<DirectoryEntry>& list) {
  if (searchDirectory("", pattern, runningProgramName(), list) != 0) list.clear();
  int n = static_cast<int>(list.size());
  if (n == 1 && list.front().directory) return -2;
  return n;
}

int chooseFile(Kt7& kt, std::string_view pattern, std::string& path) {
  CurrentDirectory start;
  if (!start.known()) return -1;
  ChooserBox box;
  int result = choose(kt, pattern, path, box);
  clearBox(kt, box);
  showCursor(kt, 1);
  return result;
}

}  // namespace kt7
