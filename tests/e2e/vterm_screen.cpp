#include "e2e/vterm_screen.h"

#include "platform/console/cp437.h"

#include <vterm.h>

namespace kt7::e2e {
namespace {

// ANSI colour numbers are RGB, the PC's BGR; the mapping is its own inverse.
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int colourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  return colour.indexed.idx;
}

}  // namespace

struct VtermCallbacks {
  static int property(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean;
    return 1;
  }
  static void output(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (self->reply_) self->reply_(std::string_view(bytes, length));
  }
  static const VTermScreenCallbacks screen;
};

const VTermScreenCallbacks VtermCallbacks::screen = {
    nullptr, nullptr, nullptr, &VtermCallbacks::property, nullptr, nullptr, nullptr, nullptr,
};

int ScreenCell::pcAttr() const {
  if (fg < 0 || bg < 0 || fg > 15 || bg > 15 || reverse) return -1;
  int pcFg = kPcOfAnsi[fg & 7] | (fg & 8);
  int pcBg = kPcOfAnsi[bg & 7] | (bg & 8);
  return pcBg << 4 | pcFg;
}

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &VtermCallbacks::screen, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

void VtermScreen::write(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VtermScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

ScreenCell VtermScreen::cell(int row, int col) const {
  ScreenCell out;
  VTermScreenCell c{};
  VTermPos pos{row - 1, col - 1};
  if (!vterm_screen_get_cell(screen_, pos, &c)) return out;
  if (c.chars[0] == 0) {
    out.text.push_back(' ');
  } else if (c.chars[0] == static_cast<std::uint32_t>(-1)) {
    // The right half of a wide character: its text is in the cell before.
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      platform::appendUtf8(out.text, static_cast<char32_t>(c.chars[i]));
  }
  out.fg = colourIndex(c.fg, true);
  out.bg = colourIndex(c.bg, false);
  out.reverse = c.attrs.reverse;
  out.bold = c.attrs.bold;
  return out;
}

std::string VtermScreen::text(int row, int col, int count) const {
  std::string out;
  for (int c = col; c < col + count && c <= columns_; ++c) out += cell(row, c).text;
  return out;
}

std::string VtermScreen::rowText(int row) const {
  std::string out = text(row, 1, columns_);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string VtermScreen::dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    out += rowText(row);
    out += '\n';
  }
  return out;
}

int VtermScreen::find(std::string_view wanted) const {
  for (int row = 1; row <= rows_; ++row)
    if (rowText(row).find(wanted) != std::string::npos) return row;
  return 0;
}

int VtermScreen::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermScreen::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace kt7::e2e
