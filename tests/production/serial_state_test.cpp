// The serial number state file that several processes share: numbers handed out in order, a
// freed one given out first, a spent or held one never again, never one twice, even when many
// processes take at once; a file of another format or job, or one that contradicts itself, is
// refused with its line and never mended.
#include "production/serial_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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

SerialNumbering numberingFrom(std::uint64_t first, std::int32_t address = 0x10) {
  SerialNumbering numbering;
  numbering.address = address;
  numbering.first = first;
  return numbering;
}

std::uint64_t take(const std::string& file, std::uint64_t first) {
  std::uint64_t n = 0;
  std::string error;
  EXPECT_TRUE(reserveSerialNumber(file, numberingFrom(first), "", n, error)) << error;
  return n;
}

std::string textOf(const std::string& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(SerialState, HandsOutInOrderFreedNumbersFirstAndSpentOnesNever) {
  StateDir dir;
  const std::string file = dir.path + "/new/folder/serial";  // folders made as needed
  EXPECT_EQ(take(file, 100), 100u);
  EXPECT_EQ(take(file, 100), 101u);
  EXPECT_EQ(take(file, 100), 102u);
  std::string error;
  ASSERT_TRUE(settleSerialNumber(file, 101, SerialOutcome::kFreed, error)) << error;
  ASSERT_TRUE(settleSerialNumber(file, 100, SerialOutcome::kSpent, error)) << error;
  EXPECT_EQ(take(file, 100), 101u);
  EXPECT_EQ(take(file, 100), 103u);
  // A higher FIRST moves the sequence on; a freed number below it stays free.
  ASSERT_TRUE(settleSerialNumber(file, 102, SerialOutcome::kFreed, error));
  EXPECT_EQ(take(file, 500), 500u);
  EXPECT_EQ(take(file, 100), 102u);
  const std::string text = textOf(file);
  EXPECT_NE(text.find("format 10,4,le\n"), std::string::npos) << text;
  EXPECT_NE(text.find("next 501\n"), std::string::npos) << text;
  // Taken and not settled: held, with this process's id.
  EXPECT_NE(text.find("reserved 103 "), std::string::npos) << text;
  EXPECT_NE(text.find(" " + std::to_string(getpid()) + " "), std::string::npos) << text;
  EXPECT_EQ(text.find("reserved 100 "), std::string::npos) << text;  // spent
  EXPECT_TRUE(text.ends_with("end\n")) << text;
  // As readable as any file made here, not private as its temporary file was.
  const mode_t mask = umask(022);
  take(file, 100);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A number a killed process held is never given out again; nor is one spent.
TEST(SerialState, AHeldNumberStaysHeld) {
  StateDir dir;
  const std::string file = dir.path + "/serial";
  EXPECT_EQ(take(file, 7000), 7000u);  // then the process "dies": nothing settles it
  EXPECT_EQ(take(file, 7000), 7001u);
  std::string error;
  ASSERT_TRUE(settleSerialNumber(file, 7001, SerialOutcome::kUsed, error)) << error;
  EXPECT_EQ(take(file, 7000), 7002u);
  EXPECT_NE(textOf(file).find("reserved 7000 "), std::string::npos) << textOf(file);
}

// Contradictions are refused with their line and the reason, and the file is left as it was.
TEST(SerialState, RefusesAFileThatContradictsItself) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;  // in the message
  };
  const Case cases[] = {
      {"not a state file", "not a state file\n", ":1: not a line of a serial number file"},
      {"empty", "", "empty, not a serial number file"},
      {"cut off", "format 10,4,le\nnext 6000\nfree\n", "before its \"end\" line"},
      {"free at next", "format 10,4,le\nnext 6000\nfree 6000\nend\n",
       ":3: 6000 is at or past next"},
      {"free past next", "format 10,4,le\nnext 6000\nfree 6001\nend\n", ":3: 6001 is at or past"},
      {"free twice", "format 10,4,le\nnext 6000\nfree 5 5\nend\n", ":3: 5 is listed twice"},
      {"free and held", "format 10,4,le\nnext 6000\nfree 5\nreserved 5 h 1 1\nend\n",
       ":4: 5 is listed twice"},
      {"held past next", "format 10,4,le\nnext 6000\nreserved 6000 h 1 1\nend\n",
       ":3: 6000 is at or past"},
      {"no next", "format 10,4,le\nfree\nend\n", "no \"next\" line"},
      {"no format", "next 6000\nfree\nend\n", "no \"format\" line"},
      {"two nexts", "format 10,4,le\nnext 1\nnext 2\nend\n", ":3: not a line"},
      {"a line after end", "format 10,4,le\nnext 1\nend\nfree\n", ":4: a line after \"end\""},
      {"not a number", "format 10,4,le\nnext x\nend\n", ":2: not a number: x"},
      {"another format", "format 10,2,be\nnext 6000\nfree\nend\n",
       "format 10,2,be, this run's is 10,4,le"},
      {"another job", "format 10,4,le\njob other\nnext 6000\nend\n",
       "job \"other\", this run's is \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateDir dir;
    const std::string file = dir.path + "/serial";
    std::ofstream(file) << c.text;
    std::uint64_t n = 0;
    std::string error;
    EXPECT_FALSE(reserveSerialNumber(file, numberingFrom(1), "", n, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_FALSE(checkSerialFile(file, numberingFrom(1), "", error));
    EXPECT_EQ(textOf(file), c.text);  // left as it was
  }
}

// The job and the format are the file's from its first run on.
TEST(SerialState, ANewFileTakesTheFormatAndTheJob) {
  StateDir dir;
  const std::string file = dir.path + "/serial";
  std::string error;
  ASSERT_TRUE(checkSerialFile(file, numberingFrom(1, 0x3FFF0), "board-A", error)) << error;
  EXPECT_EQ(textOf(file).find("format 3FFF0,4,le\njob board-A\nnext 0\n") != std::string::npos,
            true)
      << textOf(file);
  EXPECT_TRUE(checkSerialFile(file, numberingFrom(1, 0x3FFF0), "board-A", error)) << error;
  EXPECT_FALSE(checkSerialFile(file, numberingFrom(1, 0x3FFF0), "board-B", error));
  EXPECT_NE(error.find("job \"board-A\", this run's is \"board-B\""), std::string::npos) << error;
  EXPECT_FALSE(checkSerialFile(file, numberingFrom(1, 0x3FFF0), "", error));
  EXPECT_FALSE(checkSerialFile(file, numberingFrom(1, 0x10), "board-A", error));
}

// Only a regular file read to a bound: a device that never ends, a link, a large file.
TEST(SerialState, RefusesWhatIsNotARegularFile) {
  StateDir dir;
  const std::string big = dir.path + "/big";
  std::ofstream(big) << std::string(kSerialFileLimit + 1, '#');
  const std::string link = dir.path + "/link";
  std::string error;
  ASSERT_TRUE(checkSerialFile(dir.path + "/real", numberingFrom(1), "", error)) << error;
  ASSERT_EQ(symlink((dir.path + "/real").c_str(), link.c_str()), 0);
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {"/dev/zero", "not a regular file"},
      {big, "larger than 64 KiB"},
      {link, "a symbolic link"},
      {dir.path, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::uint64_t n = 0;
    EXPECT_FALSE(reserveSerialNumber(c.path, numberingFrom(1), "", n, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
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
        if (!reserveSerialNumber(file, numberingFrom(1), "", n, error)) _exit(1);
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
