#pragma once
// The PC's text screen and keyboard as a model: 25 x 80 cells of a code page 437 character and
// an attribute, the cursor, the BIOS keyboard buffer of KeyCodes and the shift flags. A backend
// shows the cells and feeds the keys: a terminal, a headless run or a test script.
#include <cstdint>
#include <deque>
#include <string>

#include "platform/console/attributes.h"

namespace kt7::platform {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kTextAttr;
  bool operator==(const Cell&) const = default;
};

// Shift flags as the BIOS reports them.
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;

class Console;

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Takes in whatever input has arrived (keys, shift changes) without waiting.
  virtual void pump(Console& console) = 0;
  // Blocks until input may have arrived, a terminal's for a second at most (so that a screen
  // waiting for a key can tick). Throws InputExhausted when no input can ever come.
  virtual void wait(Console& console) = 0;
  // Shows the cells (a terminal draws what changed); called before every blocking wait.
  virtual void present(Console& /*console*/) {}
  // False when no key can ever come (a wait for one would end the run).
  virtual bool canGiveKeys() const { return true; }
};

class Console {
 public:
  explicit Console(ConsoleBackend& backend) : backend_(&backend) {}
  void setBackend(ConsoleBackend& backend) { backend_ = &backend; }

  // Cells, rows and columns counted from 1 as on the PC.
  Cell& at(int row, int col) { return grid_[row - 1][col - 1]; }
  const Cell& at(int row, int col) const { return grid_[row - 1][col - 1]; }
  void clear(std::uint8_t attr = kTextAttr);

  int cursorRow = 1;
  int cursorCol = 1;
  bool cursorVisible = true;

  // Keyboard, as the BIOS keyboard service: a key stays queued until read.
  bool keyReady();
  std::uint16_t readKey();  // waits; throws InputExhausted when nothing can answer
  std::uint8_t shiftState();
  // Blocks until a key or a shift change may have arrived (the body of every wait for input).
  void waitInput();
  // A key is queued or may still come; false in a headless run and after a test's script.
  bool keySource() const { return !keys_.empty() || backend_->canGiveKeys(); }

  // For backends and test scripts.
  void pushKey(std::uint16_t code) { keys_.push_back(code); }
  void setShift(std::uint8_t flags) { shift_ = flags; }
  bool hasQueuedKey() const { return !keys_.empty(); }
  // How often the program has read the shift flags: a backend that can only report Shift
  // together with a key (Shift+Enter) holds the key back until the program has seen Shift.
  std::uint64_t shiftReads() const { return shiftReads_; }

  // The screen as UTF-8 text: one row without trailing blanks, or all 25 rows, one per line.
  std::string rowText(int row) const;
  std::string dumpText() const;
  // The characters of a run of cells as UTF-8 (for tests: row, first column, count).
  std::string text(int row, int col, int count) const;

 private:
  ConsoleBackend* backend_;
  Cell grid_[kRows][kColumns];
  std::deque<std::uint16_t> keys_;
  std::uint8_t shift_ = 0;
  std::uint64_t shiftReads_ = 0;
};

}  // namespace kt7::platform
