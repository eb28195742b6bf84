#pragma once
// A terminal screen in memory (libvterm): feed it what a program writes to its terminal, then
// read the cells back with their characters and colours, as a person would see them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace kt7::e2e {

struct ScreenCell {
  std::string text;  // the character as UTF-8; a space for an empty cell, nothing for the
                     // right half of a wide character
  int fg = -1;       // ANSI colour index 0..15; -1 for the terminal's default colour
  int bg = -1;
  bool reverse = false;
  bool bold = false;
  // The PC attribute byte these colours stand for (ANSI RGB back to PC BGR); -1 when a colour is
  // the terminal's default or reverse video is on.
  int pcAttr() const;
};

class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Interprets terminal output.
  void write(std::string_view bytes);
  // Receives what the terminal answers (device attributes and the like).
  void onReply(std::function<void(std::string_view)> reply) { reply_ = std::move(reply); }
  void resize(int rows, int columns);

  // Rows and columns counted from 1.
  ScreenCell cell(int row, int col) const;
  std::string text(int row, int col, int count) const;
  std::string rowText(int row) const;  // without trailing blanks
  std::string dump() const;            // every row, one per line, for failure messages
  // The row (from 1) where `text` begins, 0 when it is nowhere on the screen.
  int find(std::string_view text) const;

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursorRow() const;
  int cursorCol() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }

 private:
  friend struct VtermCallbacks;

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::function<void(std::string_view)> reply_;
};

}  // namespace kt7::e2e
