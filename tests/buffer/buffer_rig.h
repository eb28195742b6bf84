#pragma once
// The buffer store's context as start-up leaves it: the window memory, a spill file in a
// directory of the test's own (TMP) and a cleared buffer, on a test's platform with a cleared
// screen. No serial line. BufferRig holds only the store's context, so that a test of buffer/
// does not compile if the layer reaches beyond it; the layers above take BufferRigOn<Kt7>.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/buffer_context.h"
#include "harness/test_pc.h"

namespace kt7::test {

// What the rig does for any context that holds the store; BufferRigOn gives it the context.
class BufferRigBase {
 public:
  BufferRigBase(const BufferRigBase&) = delete;
  BufferRigBase& operator=(const BufferRigBase&) = delete;

  platform::ScriptedInput& keys() { return pc.keys; }
  std::uint8_t* window() { return ctx_->store.window.get(); }
  std::string text(int row, int col, int count) const { return pc.console.text(row, col, count); }
  const platform::Cell& cell(int row, int col) const { return pc.console.at(row, col); }
  // The code page 437 characters of `count` cells, as they are.
  std::string cells(int row, int col, int count) const {
    std::string chars;
    for (int c = col; c < col + count; ++c) chars += static_cast<char>(pc.console.at(row, c).ch);
    return chars;
  }

  // The buffer's bytes as the spill file and the window hold them, read without the store's
  // help and without moving the window: the window where it is resident, the file at or below
  // SpillExtent, 0xFF beyond.
  std::vector<std::uint8_t> contents(std::int64_t address, std::int64_t count) const;
  // Writes bytes into the buffer the way the chip engines do: a window at a time, made resident
  // and marked changed.
  void store(std::int32_t address, const std::vector<std::uint8_t>& bytes);
  // The spill file's length and bytes.
  off_t spillSize() const;
  std::vector<std::uint8_t> spillBytes(off_t offset, std::size_t count) const;

  // Spill-file faults through the store's file seam: once this many more transfers of that kind
  // have gone through, every further one fails; -1 never.
  void failSpillTransfers(int writesBeforeFault, int readsBeforeFault);

  // Scripts one key for each message box the test expects and records, when the program waits
  // for it, the box's message row (row 5 from column 10).
  void answerBoxes(int count);
  std::vector<std::string> boxMessages;

  // A file in the test's directory with these bytes; its path.
  std::string makeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::vector<std::uint8_t> readFile(const std::string& path) const;
  const std::string& dir() const { return dir_; }
  // Names of the "$TMP..." files in the test's directory.
  std::vector<std::string> tempFiles() const;

  TestPc pc;

 protected:
  BufferRigBase();
  ~BufferRigBase();
  // Sets up the store of `kt` (declared after the platform, so made after it) as start-up does.
  void setUp(BufferContext& kt);
  void tearDown();

 private:
  BufferContext* ctx_ = nullptr;
  std::string dir_;
};

template <class Context>
class BufferRigOn : public BufferRigBase {
 public:
  BufferRigOn() { setUp(kt); }
  ~BufferRigOn() { tearDown(); }
  BufferRigOn(const BufferRigOn&) = delete;
  BufferRigOn& operator=(const BufferRigOn&) = delete;

  Context kt{pc.pc};
};

using BufferRig = BufferRigOn<BufferContext>;

// A byte pattern that differs from one address to the next and from window to window.
std::uint8_t patternByte(std::int64_t address);
std::vector<std::uint8_t> pattern(std::int64_t address, std::int64_t count);

}  // namespace kt7::test
