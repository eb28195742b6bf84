#include "platform/terminal/terminal_renderer.h"

#include <algorithm>

#include "platform/console/cp437.h"

namespace kt7::platform {
namespace {

// PC colour numbers put blue in bit 0 and red in bit 2; ANSI the other way round.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void moveTo(std::string& out, int row, int col) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, col);
  out += 'H';
}

}  // namespace

std::string sgrOf(std::uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = attr >> 4;
  std::string out = "\x1b[";
  appendNumber(out, (fg < 8 ? 30 : 90) + kAnsiOfPc[fg & 7]);
  out += ';';
  appendNumber(out, (bg < 8 ? 40 : 100) + kAnsiOfPc[bg & 7]);
  out += 'm';
  return out;
}

std::string smallWindowNotice(int columns, int rows) {
  std::string text = "kt7 needs a window of at least 80 x 25; please enlarge it. (It is " +
                     std::to_string(columns) + " x " + std::to_string(rows) + ".)";
  // Plain words broken to the window's width, so that even a tiny window shows it whole.
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  int width = columns > 0 ? columns : 80;
  int col = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    int length = static_cast<int>(end - at);
    if (col > 0 && col + 1 + length > width) {
      out += "\r\n";
      col = 0;
    } else if (col > 0) {
      out += ' ';
      ++col;
    }
    out.append(text, at, end - at);
    col += length;
    at = end + 1;
  }
  return out;
}

std::string TerminalRenderer::render(const Console& console) {
  std::string out;
  if (!valid_) {
    out += "\x1b[0m\x1b[2J";
    sgr_ = -1;
    cursorShown_ = -1;
  }
  bool drew = false;
  int nextRow = 0, nextCol = 0;  // where the terminal's cursor is after the last cell sent
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& cell = console.at(row, col);
      Cell& shown = front_[row - 1][col - 1];
      if (valid_ && cell == shown) continue;
      if (!drew && cursorShown_ != 0) {
        out += "\x1b[?25l";  // no cursor flickering across the screen while cells are drawn
        cursorShown_ = 0;
      }
      drew = true;
      if (row != nextRow || col != nextCol) moveTo(out, row, col);
      if (cell.attr != sgr_) {
        out += sgrOf(cell.attr);
        sgr_ = cell.attr;
      }
      appendUtf8(out, cell.ch);
      shown = cell;
      nextRow = row;
      nextCol =
          col + 1;  // in the last column the terminal holds the wrap; the next move is explicit
      if (nextCol > kColumns) nextRow = 0;
    }
  }
  valid_ = true;

  bool show = console.cursorVisible;
  int row = std::clamp(console.cursorRow, 1, kRows);
  int col = std::clamp(console.cursorCol, 1, kColumns);
  if (show && (drew || cursorShown_ != 1 || cursorRow_ != row || cursorCol_ != col)) {
    moveTo(out, row, col);
    cursorRow_ = row;
    cursorCol_ = col;
  }
  if (show && cursorShown_ != 1) out += "\x1b[?25h";
  if (!show && cursorShown_ != 0) out += "\x1b[?25l";
  cursorShown_ = show ? 1 : 0;
  return out;
}

}  // namespace kt7::platform
