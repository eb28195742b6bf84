#pragma once
// The load and save dialogs as the operator meets them: the whole program from start-up against
// the simulated programmer, in a directory of the test's own that is current while the test
// runs (the directory before is current again afterwards), driven by keys.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "buffer/buffer_store.h"
#include "harness/rig.h"
#include "screen/screen.h"
#include "testing/scripted_input.h"

namespace kt7::test {

inline std::string currentDirectory() {
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
}

// A directory of the test's own, current from construction to destruction.
class WorkDir {
 public:
  WorkDir() {
    char pattern[] = "/tmp/kd-XXXXXX";  // short: whole paths must fit the name field
    path_ = ::mkdtemp(pattern);
    before_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(::chdir(path_.c_str()), 0);
  }
  ~WorkDir() {
    if (before_ >= 0) {
      EXPECT_EQ(::fchdir(before_), 0);
      ::close(before_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  // A file (or, with a "/" at the end, a directory) below the work directory.
  void make(const std::string& name, const std::string& bytes = "") const {
    std::filesystem::path full = path_ + "/" + name;
    if (name.back() == '/') {
      std::filesystem::create_directories(full);
      return;
    }
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int before_ = -1;
};

// What the screen and the program showed when the program waited.
struct Look {
  std::vector<std::string> rows;  // rows 1 to 25 as text
  std::vector<std::vector<std::uint8_t>> attrs;
  int cursorRow = 0, cursorCol = 0;
  std::string cwd;
  int batchMode = -1;

  std::string text(int row, int col, int count) const {
    return rows[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(col - 1),
                                                          static_cast<std::size_t>(count));
  }
  std::uint8_t attr(int row, int col) const {
    return attrs[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
  }
  // True when `count` cells from (row, col) all have `value`.
  bool attrsAre(int row, int col, int count, std::uint8_t value) const {
    for (int c = col; c < col + count; ++c)
      if (attr(row, c) != value) return false;
    return true;
  }
};

// One run of the program in a work directory: the banner ended, then the test's keys.
struct DialogSession {
  WorkDir dir;
  Rig rig;
  // `pastBanner`: a key for the banner of an interactive start (a batch run shows none).
  explicit DialogSession(bool pastBanner = true) {
    if (pastBanner) rig.keys().type("x");
  }

  DialogSession& key(std::uint16_t code, int times = 1) {
    for (int i = 0; i < times; ++i) rig.keys().key(code);
    return *this;
  }
  DialogSession& type(const char* text) {
    rig.keys().type(text);
    return *this;
  }
  DialogSession& then(std::function<void(Kt7&)> action) {
    rig.keys().call([this, action] { action(rig.kt()); });
    return *this;
  }
  DialogSession& look(Look& into) {
    return then([&into](Kt7& kt) {
      const platform::Console& console = kt.console;
      into.rows.clear();
      into.attrs.clear();
      for (int r = 1; r <= 25; ++r) {
        std::string cells;
        std::vector<std::uint8_t> attrs;
        for (int c = 1; c <= 80; ++c) {
          cells += static_cast<char>(console.at(r, c).ch);
          attrs.push_back(console.at(r, c).attr);
        }
        into.rows.push_back(cells);
        into.attrs.push_back(attrs);
      }
      into.cursorRow = console.cursorRow;
      into.cursorCol = console.cursorCol;
      into.cwd = currentDirectory();
      into.batchMode = kt.state.BatchMode;
    });
  }
  // Buffer bytes from `address` on, read without moving the window.
  DialogSession& bytes(std::vector<std::uint8_t>& into, std::int64_t address, int count) {
    return then([&into, address, count](Kt7& kt) {
      into.assign(static_cast<std::size_t>(count), 0);
      readBufferBytes(kt, address, into.data(), count);
    });
  }
  // F1 with this name typed and Enter.
  DialogSession& load(const char* name) { return key(kKeyF1).type(name).key(kKeyEnter); }
  // The offset kept (or typed) and the question answered yes.
  DialogSession& acceptOffset(const char* offset = "") {
    return type(offset).key(kKeyEnter).type("Y");
  }
  int run(std::vector<std::string> args = {}) { return rig.run(std::move(args)).exitCode; }
  const AppState& state() { return rig.kt().state; }
  const BufferStore& store() { return rig.kt().store; }
};

inline std::vector<std::uint8_t> asBytes(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

}  // namespace kt7::test
