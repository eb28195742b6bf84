#include "platform/console/console.h"

#include "platform/console/cp437.h"

namespace kt7::platform {

void Console::clear(std::uint8_t attr) {
  for (auto& row : grid_)
    for (auto& cell : row) cell = Cell{' ', attr};
}

bool Console::keyReady() {
  if (keys_.empty()) backend_->pump(*this);
  return !keys_.empty();
}

std::uint16_t Console::readKey() {
  while (!keyReady()) waitInput();
  std::uint16_t key = keys_.front();
  keys_.pop_front();
  return key;
}

std::uint8_t Console::shiftState() {
  backend_->pump(*this);
  ++shiftReads_;
  return shift_;
}

void Console::waitInput() {
  backend_->present(*this);
  backend_->wait(*this);
}

std::string Console::text(int row, int col, int count) const {
  std::string out;
  for (int c = col; c < col + count && c <= kColumns; ++c) appendUtf8(out, at(row, c).ch);
  return out;
}

std::string Console::rowText(int row) const {
  int last = kColumns;
  while (last >= 1 && (at(row, last).ch == ' ' || at(row, last).ch == 0)) --last;
  return text(row, 1, last);
}

std::string Console::dumpText() const {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    out += rowText(row);
    out += '\n';
  }
  return out;
}

}  // namespace kt7::platform
