// The serial number state file that several processes share: numbers handed out in order,
// a failed chip's given out first, never one twice, even when many processes take at once.
#include "production/serial_state.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace kt7 {
namespace {

struct StateDir {
  StateDir() {
    char pattern[] = "/tmp/kt7-serial-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~StateDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

std::uint64_t take(const std::string& file, std::uint64_t first) {
  std::uint64_t n = 0;
  std::string error;
  EXPECT_TRUE(reserveSerialNumber(file, first, n, error)) << error;
  return n;
}

TEST(SerialState, HandsOutInOrderAndFreedNumbersFirst) {
  StateDir dir;
  const std::string file = dir.path + "/new/folder/serial";  // folders made as needed
  EXPECT_EQ(take(file, 100), 100u);
  EXPECT_EQ(take(file, 100), 101u);
  EXPECT_EQ(take(file, 100), 102u);
  std::string error;
  ASSERT_TRUE(freeSerialNumber(file, 101, error)) << error;
  EXPECT_EQ(take(file, 100), 101u);
  EXPECT_EQ(take(file, 100), 103u);
  // A higher FIRST moves the sequence on; a freed number below it stays free.
  ASSERT_TRUE(freeSerialNumber(file, 102, error));
  EXPECT_EQ(take(file, 500), 500u);
  EXPECT_EQ(take(file, 100), 102u);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("next 501\n"), std::string::npos) << text;
}

TEST(SerialState, RefusesAFileItDidNotWrite) {
  StateDir dir;
  const std::string file = dir.path + "/serial";
  std::ofstream(file) << "not a state file\n";
  std::uint64_t n = 0;
  std::string error;
  EXPECT_FALSE(reserveSerialNumber(file, 1, n, error));
  EXPECT_NE(error.find("not a serial number state file"), std::string::npos) << error;
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "not a state file\n");  // left as it was
}

TEST(SerialState, DefaultFileFollowsXdgStateHome) {
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
  EXPECT_EQ(defaultSerialFile(env({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}})), "/s/kt7/serial");
  EXPECT_EQ(defaultSerialFile(env({{"HOME", "/h"}})), "/h/.local/state/kt7/serial");
  EXPECT_EQ(defaultSerialFile(env({{"XDG_STATE_HOME", ""}, {"HOME", "/h"}})),
            "/h/.local/state/kt7/serial");
}

// Eight processes take 25 numbers each at once: 200 different numbers, 1 to 200.
TEST(SerialState, ProcessesTakingAtOnceNeverShareANumber) {
  StateDir dir;
  const std::string file = dir.path + "/serial";
  const std::string out = dir.path + "/taken";
  constexpr int kProcesses = 8, kEach = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      std::ofstream taken(out + std::to_string(p));
      for (int i = 0; i < kEach; ++i) {
        std::uint64_t n = 0;
        std::string error;
        if (!reserveSerialNumber(file, 1, n, error)) _exit(1);
        taken << n << '\n';
      }
      taken.close();
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::uint64_t> all;
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream taken(out + std::to_string(p));
    std::uint64_t n;
    while (taken >> n) EXPECT_TRUE(all.insert(n).second) << n << " was taken twice";
  }
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kProcesses * kEach));
  EXPECT_EQ(*all.begin(), 1u);
  EXPECT_EQ(*all.rbegin(), static_cast<std::uint64_t>(kProcesses * kEach));
}

}  // namespace
}  // namespace kt7
