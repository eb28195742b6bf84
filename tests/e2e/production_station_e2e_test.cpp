// The production options as a station meets them, on the built kt7: --diff on a real-time line
// against kt7-sim, the files a run writes (regular files only, tested before the port, exit code
// 4 when they cannot be written, synced: a preloaded library makes fsync fail), the state file
// refused rather than mended, the serial number of a chip that failed by a verify, SIGTERM or
// SIGKILL, --check-id before P's blank check, --image-sha256, report names, and the README's
// station script stopping on faults that no new chip mends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/headless_kt7.h"
#include "e2e/shell_run.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

const std::string kKt7 = KT7_BINARY;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

json readJson(const std::string& path) {
  std::ifstream in(path);
  return json::parse(in, nullptr, false);
}

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::string sha256Of(const TempDir& tmp, const std::string& data) {
  writeFile(tmp.path + "/sha.in", data);
  return runShell("sha256sum sha.in", tmp).out.substr(0, 64);
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A run to its end, within limits far above what it needs.
int finish(HeadlessKt7& kt7, milliseconds limit = milliseconds(120'000)) {
  std::optional<int> code = kt7.waitForExit(limit);
  EXPECT_TRUE(code.has_value()) << "kt7 did not end";
  return code.value_or(-1);
}

// A verify on a real-time line that fails lists every difference, however the programmer sends
// (block mode, an old firmware, a stream): the read-back waits until the verify's own bytes have
// drained and the programmer answers a ping.
TEST(DiffOnARealLine, ListsEveryDifferenceOfAFailedVerify) {
  TempDir tmp;
  const std::string image = randomBytes(0x8000, 3);
  std::string chip = image;
  const std::size_t wrong[] = {0x0010, 0x1234, 0x7FFF};
  for (std::size_t a : wrong) chip[a] = static_cast<char>(chip[a] ^ 0x41);
  writeFile(tmp.path + "/fw.bin", image);
  writeFile(tmp.path + "/diff.in", chip);
  for (const char* programmer : {"fw=40", "fw=30", "noblock"}) {
    SCOPED_TRACE(programmer);
    test::SimProcess sim({"chip=D27C256", "in=" + tmp.path + "/diff.in", programmer});
    ASSERT_FALSE(sim.device().empty());
    HeadlessKt7 kt7(
        tmp, {"KT7_COM1=" + sim.device()},
        {"--diff", "--overwrite", "--report=r.json", "T=D27C256", "L=fw.bin", "V", "Q"});
    EXPECT_EQ(finish(kt7), 3);
    const std::string err = kt7.err();
    EXPECT_NE(err.find("kt7: VERIFY 000000-007FFF: 3 bytes differ\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Comunication error"), std::string::npos) << err;
    for (std::size_t a : wrong) {
      char line[64];
      std::snprintf(line, sizeof line, "kt7:   %06zX buffer %02X chip %02X", a,
                    static_cast<unsigned char>(image[a]), static_cast<unsigned char>(chip[a]));
      EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    }
    json r = readJson(tmp.path + "/r.json");
    ASSERT_FALSE(r.is_discarded());
    const json& verify = r["words"][2];
    EXPECT_TRUE(verify["failure"].get<std::string>().starts_with("VERIFY failed: NG : 000010"))
        << verify["failure"];
    ASSERT_EQ(verify["differences"].size(), 3u) << verify.dump(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(verify["differences"][i]["device_address"], wrong[i]);
  }
}

// Every file a run is to write is tested before the port is opened (here a port that could
// not be opened at all): a device, a folder, a FIFO, a missing folder, a state file that is a
// symbolic link, a report that exists. Each is refused with the path and the reason, exit code
// 2, and a device stays a device.
TEST(FilesToWrite, AreRefusedBeforeThePortUnlessRegular) {
  TempDir tmp;
  const std::string fifo = tmp.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  writeFile(tmp.path + "/state", "");
  ASSERT_EQ(symlink((tmp.path + "/state").c_str(), (tmp.path + "/link").c_str()), 0);
  writeFile(tmp.path + "/old.json", "{}");
  struct Case {
    std::vector<std::string> options;
    const char* says;
  };
  const Case cases[] = {
      {{"--report=/dev/null"}, "kt7: --report: /dev/null: not a regular file"},
      {{"--log=/dev/null"}, "kt7: --log: /dev/null: not a regular file"},
      {{"--serial=10,1", "--serial-file=/dev/null"},
       "kt7: --serial-file: /dev/null: not a regular"},
      {{"--serial=10,1", "--serial-file=/dev/zero"},
       "kt7: --serial-file: /dev/zero: not a regular"},
      {{"--report=" + tmp.path}, ": a folder, not a file"},
      {{"--log=" + fifo}, "/fifo: not a regular file (a device or a FIFO)"},
      {{"--report=nowhere/r.json"}, "kt7: --report: nowhere: No such file or directory"},
      {{"--serial=10,1", "--serial-file=link"}, "kt7: --serial-file: link: a symbolic link"},
      {{"--report=old.json"}, "kt7: --report: old.json: the file exists (--overwrite replaces it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"T=D27C256", "Q"});
    HeadlessKt7 kt7(tmp, {"KT7_COM1=" + tmp.path + "/no-such-port"}, args);
    EXPECT_EQ(finish(kt7), 2);
    EXPECT_NE(kt7.err().find(c.says), std::string::npos) << kt7.err();
    EXPECT_EQ(kt7.err().find("no-such-port"), std::string::npos) << kt7.err();
  }
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(slurp(tmp.path + "/old.json"), "{}");
  // With --overwrite the report replaces it, with the mode of a file made here.
  const mode_t mask = umask(022);
  Shell run =
      runShell(kKt7 + " --sim=clock=virtual --overwrite --report=old.json T=D27C256 Q", tmp);
  umask(mask);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(readJson(tmp.path + "/old.json").is_discarded());
  ASSERT_EQ(stat((tmp.path + "/old.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A log that cannot be made durable (fsync fails under the preloaded library) and a report
// that cannot be written end the run with exit code 4, the reason on the error output and,
// for the log, in the report; a run that went well otherwise is 0.
TEST(FilesToWrite, ThatCannotBeWrittenExitWithFour) {
  TempDir tmp;
  writeFile(tmp.path + "/image.bin", randomBytes(0x100, 4));
  const std::string sim = " --sim=clock=virtual,chip=D27C256";
  const std::string words = " T=D27C256 L=image.bin W=0,FF,0 V Q";
  Shell good = runShell("LD_PRELOAD=" + std::string(KT7_FAULT_SHIM) + " KT7_FAIL_FSYNC=nothing " +
                            kKt7 + sim + " --log=chips.csv --report=good.json" + words,
                        tmp);
  EXPECT_EQ(good.exitCode, 0) << good.err;
  Shell log = runShell("LD_PRELOAD=" + std::string(KT7_FAULT_SHIM) + " KT7_FAIL_FSYNC=chips.csv " +
                           kKt7 + sim + " --log=chips.csv --report=bad.json" + words,
                       tmp);
  EXPECT_EQ(log.exitCode, 4) << log.err;
  EXPECT_NE(log.err.find("kt7: the log cannot be written: chips.csv: Input/output error"),
            std::string::npos)
      << log.err;
  json r = readJson(tmp.path + "/bad.json");
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["log_error"], "chips.csv: Input/output error");
  EXPECT_EQ(r["exit_code"], 4);
  // The report's name is taken by the time it is written: it is not replaced.
  writeFile(tmp.path + "/chip-none.json", "taken");
  Shell report = runShell(kKt7 + sim + " '--report=chip-{serial}.json'" + words, tmp);
  EXPECT_EQ(report.exitCode, 4);
  EXPECT_NE(report.err.find("kt7: the report cannot be written: chip-none.json: the file exists"),
            std::string::npos)
      << report.err;
  EXPECT_EQ(slurp(tmp.path + "/chip-none.json"), "taken");
  int left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path))
    left += entry.path().filename().string().starts_with("chip-none.json.");
  EXPECT_EQ(left, 0) << "a temporary file was left";
}

// The state file's change is synced before it takes the name, and its folder after: where
// either sync fails, no number is given out (and a file not replaced stays as it was).
TEST(StateFile, IsSyncedBeforeItIsReplaced) {
  TempDir tmp;
  writeFile(tmp.path + "/image.bin", randomBytes(0x100, 5));
  const std::string state = "format 10,4,le\nnext 6000\nfree\nend\n";
  for (const std::string& failing : {std::string("/serial."), "=" + tmp.path}) {
    SCOPED_TRACE(failing);
    writeFile(tmp.path + "/serial", state);
    Shell run = runShell("LD_PRELOAD=" + std::string(KT7_FAULT_SHIM) + " KT7_FAIL_FSYNC='" +
                             failing + "' " + kKt7 +
                             " --sim=clock=virtual,chip=D27C256,out=chip.bin --serial=10,1000 "
                             "--serial-file=serial T=D27C256 L=image.bin W=0,FF,0 Q",
                         tmp);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find(": Input/output error"), std::string::npos) << run.err;
    if (failing.starts_with("/")) {
      EXPECT_EQ(slurp(tmp.path + "/serial"), state);
    }
    EXPECT_EQ(slurp(tmp.path + "/chip.bin"), std::string(0x8000, '\xFF'));
  }
}

// A state file edited by hand, or of another job, is refused before the port with its line and
// the reason, and left as it was; a new file takes the run's format.
TEST(StateFile, ThatContradictsItselfIsRefusedNotMended) {
  TempDir tmp;
  struct Case {
    const char* text;
    std::vector<std::string> options;
    const char* says;
  };
  const Case cases[] = {
      {"format 10,4,le\nnext 6000\nfree 6001\nend\n",
       {},
       "serial:3: 6001 is at or past next (6000): it was never given out"},
      {"", {}, "serial: empty, not a serial number file of kt7"},
      {"format 10,4,le\nnext 6000\n", {}, "before its \"end\" line (cut off)"},
      {"format 10,4,le\nnext 6000\nfree 5 5\nend\n", {}, "serial:3: 5 is listed twice"},
      {"format 10,2,be\nnext 6000\nend\n",
       {},
       "the numbers are of --serial format 10,2,be, this run's is 10,4,le"},
      {"format 10,4,le\njob board-A\nnext 6000\nend\n",
       {"--serial-job=board-B"},
       "the numbers are of job \"board-A\", this run's is \"board-B\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    writeFile(tmp.path + "/serial", c.text);
    std::string options;
    for (const std::string& o : c.options) options += " " + o;
    Shell run = runShell(
        kKt7 + " --sim=clock=virtual --serial=10,1 --serial-file=serial" + options + " T=D27C256 Q",
        tmp);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(slurp(tmp.path + "/serial"), c.text);
  }
}

// --image-sha256 prints what --expect-sha256 wants: of a HEX file with gaps, the range from the
// first to the last byte loaded with the gaps as FF, the value the LOAD hash line gives, and
// the guard lets that image be written.
TEST(ImageSha256, IsTheValueTheGuardWants) {
  TempDir tmp;
  // 01 02 at 0x10, then 0xA0 at 0x20: the gap from 0x12 to 0x1F counts as FF.
  writeFile(tmp.path + "/gaps.hex", ":020010000102EB\n:01002000A03F\n:00000001FF\n");
  std::string range = "\x01\x02" + std::string(14, '\xFF') + "\xA0";
  const std::string expected = sha256Of(tmp, range);
  Shell printed = runShell(kKt7 + " --image-sha256=gaps.hex", tmp);
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_EQ(printed.out, expected + "\n");
  EXPECT_NE(printed.err.find("kt7: gaps.hex 000010-000020 (17 bytes, gaps as FF)"),
            std::string::npos)
      << printed.err;
  Shell hashed =
      runShell(kKt7 + " --sim=clock=virtual,chip=D27C256 --hash --expect-sha256=" + expected +
                   " T=D27C256 L=gaps.hex W=10,20,10 Q",
               tmp);
  EXPECT_EQ(hashed.exitCode, 0) << hashed.err;
  EXPECT_NE(hashed.err.find("kt7: LOAD gaps.hex 000010-000020 CRC-32 "), std::string::npos);
  EXPECT_NE(hashed.err.find(" SHA-256 " + expected + "\n"), std::string::npos) << hashed.err;
  // A binary file at an offset: sha256sum's value.
  const std::string bin = randomBytes(1000, 6);
  writeFile(tmp.path + "/b.bin", bin);
  Shell offset = runShell(kKt7 + " --image-sha256=b.bin,100", tmp);
  EXPECT_EQ(offset.out, sha256Of(tmp, bin) + "\n") << offset.err;
  EXPECT_NE(offset.err.find("000100-0004E7"), std::string::npos) << offset.err;
  // Nothing to load: a usage error, and no port.
  Shell missing = runShell(kKt7 + " --image-sha256=none.hex", tmp);
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("kt7: --image-sha256=none.hex: File not found!"), std::string::npos)
      << missing.err;
  // Longer than 64 digits is no SHA-256.
  EXPECT_EQ(runShell(kKt7 + " --expect-sha256=" + expected + "0 T=D27C256 Q", tmp).exitCode, 2);
}

// The serial number of a chip that failed in real time against kt7-sim: a verify failure after
// a good write (P, verifyfail=) and a SIGTERM in the middle of the write spend the number that
// reached the chip; a SIGKILL leaves it held in the state file with the process; the next chip
// never gets any of them.
TEST(SerialOnARealLine, ANumberThatReachedAChipIsNeverGivenAgain) {
  TempDir tmp;
  writeFile(tmp.path + "/image.bin", randomBytes(0x8000, 7));
  const std::vector<std::string> serial = {"--serial=0,7000,4,le", "--serial-file=serial",
                                           "--log=chips.csv"};
  auto runChip = [&](const std::vector<std::string>& simOptions, const std::string& report,
                     int signal) {
    test::SimProcess sim(simOptions);
    EXPECT_FALSE(sim.device().empty());
    std::vector<std::string> args = serial;
    args.insert(args.end(), {"--report=" + report, "T=D27C256", "L=image.bin", "P", "Q"});
    HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()}, args);
    if (signal != 0) {
      // A progress line past 0 % says bytes have gone out.
      bool writing = false;
      for (int i = 0; i < 2400 && !writing && !kt7.waitForExit(milliseconds(0)); ++i) {
        std::this_thread::sleep_for(milliseconds(25));
        for (char d = '1'; d <= '9'; ++d)
          writing =
              writing || kt7.err().find(std::string("kt7: WRITING ") + d) != std::string::npos;
      }
      EXPECT_TRUE(writing) << kt7.err();
      kt7.signal(signal);
    }
    return finish(kt7);
  };
  EXPECT_EQ(runChip({"chip=D27C256", "verifyfail=7F00"}, "verify.json", 0), 3);
  EXPECT_EQ(runChip({"chip=D27C256", "prog=150"}, "term.json", SIGTERM), 128 + SIGTERM);
  EXPECT_EQ(runChip({"chip=D27C256", "prog=150"}, "kill.json", SIGKILL), 128 + SIGKILL);
  EXPECT_EQ(runChip({"chip=D27C256", "out=" + tmp.path + "/good.bin"}, "good.json", 0), 0);
  struct Expect {
    const char* report;
    std::uint64_t number;
    const char* state;
    const char* reason;
  };
  for (const Expect& e : {Expect{"verify.json", 7000, "spent", "VERIFY failed: NG : 007F00"},
                          Expect{"term.json", 7001, "spent", "ended by signal 15"},
                          Expect{"good.json", 7003, "used", ""}}) {
    SCOPED_TRACE(e.report);
    json r = readJson(tmp.path + "/" + e.report);
    ASSERT_FALSE(r.is_discarded());
    const json& p = r["words"][2];
    EXPECT_EQ(p["serial"]["number"], e.number);
    EXPECT_EQ(p["serial"]["state"], e.state);
    if (*e.reason) {
      EXPECT_NE(p["serial"]["reason"].get<std::string>().find(e.reason), std::string::npos)
          << p["serial"];
    }
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.path + "/kill.json"));
  const std::string state = slurp(tmp.path + "/serial");
  EXPECT_TRUE(std::regex_search(state, std::regex("\nreserved 7002 \\S+ [0-9]+ [0-9]+\n")))
      << state;
  EXPECT_NE(state.find("\nnext 7004\n"), std::string::npos) << state;
  EXPECT_NE(state.find("\nfree\n"), std::string::npos) << state;
  const std::string chip = slurp(tmp.path + "/good.bin");
  ASSERT_GE(chip.size(), 4u);
  EXPECT_EQ(chip.substr(0, 4), std::string("\x5B\x1B\x00\x00", 4));  // 7003
  const std::string log = slurp(tmp.path + "/chips.csv");
  EXPECT_EQ(countOf(log, ",failed,"), 2) << log;
  EXPECT_EQ(countOf(log, ",ok,"), 1) << log;
}

// --check-id before P's blank check on a real line: a wrong chip that holds data is refused for
// its ID, not failed by the blank check, and the report holds the ID read.
TEST(CheckIdOnARealLine, ComesBeforeTheBlankCheckOfP) {
  TempDir tmp;
  writeFile(tmp.path + "/image.bin", randomBytes(0x40000, 8));
  writeFile(tmp.path + "/full.bin", randomBytes(0x40000, 9));
  test::SimProcess sim({"chip=AM29F002BB", "in=" + tmp.path + "/full.bin"});
  ASSERT_FALSE(sim.device().empty());
  HeadlessKt7 kt7(tmp, {"KT7_COM1=" + sim.device()},
                  {"--check-id", "--log=chips.csv", "--report=r.json", "T=AM29F002BT",
                   "L=image.bin", "P", "Q"});
  EXPECT_EQ(finish(kt7), 3);
  EXPECT_NE(kt7.err().find("kt7: P: expected 0100B0, found 010034"), std::string::npos)
      << kt7.err();
  EXPECT_EQ(kt7.err().find("BLANK CHECK failed"), std::string::npos) << kt7.err();
  json r = readJson(tmp.path + "/r.json");
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["selected_device"]["id_read"], "010034");
  EXPECT_TRUE(r["words"][2]["steps"].empty()) << r["words"][2];
  const std::string log = slurp(tmp.path + "/chips.csv");
  EXPECT_NE(log.find(",AM29F002BT,,,failed,\"P: expected 0100B0, found 010034\"\n"),
            std::string::npos)
      << log;
}

// The README's station script as it stands there: three chips programmed; a wrong chip in
// every socket, and an image that is not there, stop it (a loop would never end: the limit
// of the test is far above what a stop needs).
TEST(ReadmeStation, StopsOnAFaultThatNoNewChipMends) {
  const std::string readme = slurp(std::string(KT7_SOURCE_DIR) + "/README.md");
  const std::size_t from = readme.find("#!/bin/sh\n# program.sh N");
  ASSERT_NE(from, std::string::npos);
  const std::size_t to = readme.find("\ndone\n", from);
  ASSERT_NE(to, std::string::npos);
  const std::string script = readme.substr(from, to + 6 - from);
  const std::string bin = std::filesystem::path(KT7_BINARY).parent_path().string();
  struct Case {
    const char* name;
    const char* chip;
    bool image;
    bool realTime;  // against kt7-sim on a pseudo-terminal, else the simulator in virtual time
    int exitCode;
    int ok, failed;  // lines of the script
  };
  const Case cases[] = {
      {"three good chips", "AM29F002BT", true, false, 0, 3, 0},
      {"the wrong part in every socket", "AM29F002BB", true, false, 3, 0, 2},
      {"the wrong part in every socket, on a real line", "AM29F002BB", true, true, 3, 0, 2},
      {"no image", "AM29F002BT", false, false, 2, 0, 0},
      {"no image, on a real line", "AM29F002BT", false, true, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    writeFile(tmp.path + "/program.sh", script);
    if (c.image) writeFile(tmp.path + "/image.bin", randomBytes(0x40000, 10));
    std::optional<test::SimProcess> sim;
    std::string port = std::string("sim:clock=virtual,chip=") + c.chip;
    if (c.realTime) {
      sim.emplace(std::vector<std::string>{std::string("chip=") + c.chip});
      ASSERT_FALSE(sim->device().empty());
      port = sim->device();
    }
    Shell run = runShell("PATH=" + bin + ":$PATH STATE=./trial.serial KT7_COM1=" + port +
                             " timeout 300 sh -c 'yes \"\" | sh program.sh 3'",
                         tmp);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(countOf(run.out, ": ok"), c.ok) << run.out;
    EXPECT_EQ(countOf(run.out, ": FAILED"), c.failed) << run.out;
    if (c.exitCode != 0) {
      EXPECT_NE(run.out.find("stopped: "), std::string::npos) << run.out;
    }
    std::set<std::string> names;
    if (std::filesystem::exists(tmp.path + "/reports"))
      for (const auto& entry : std::filesystem::directory_iterator(tmp.path + "/reports")) {
        EXPECT_FALSE(readJson(entry.path().string()).is_discarded()) << entry.path();
        names.insert(entry.path().filename().string());
      }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(c.ok + (c.exitCode == 3 ? 3 : 0)));
    if (c.ok == 3) {
      for (const char* serial : {"chip-1000-", "chip-1001-", "chip-1002-"})
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [&](const std::string& n) { return n.starts_with(serial); }),
                  1)
            << serial;
      EXPECT_TRUE(std::filesystem::exists(tmp.path + "/trial.serial"));
    }
  }
}

}  // namespace
}  // namespace kt7::e2e
