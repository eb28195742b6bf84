// Device records of the operator's own (--devices=FILE) on the built kt7, headless, against
// kt7-sim on a pseudo-terminal in real time: a second source found by its ID, a renamed part and
// a part of another size, each written and verified; every kind of refused file, before any port
// is opened; the listing and the simulator's own --devices.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/shell_run.h"
#include "harness/sim_process.h"

namespace kt7::e2e {
namespace {

using nlohmann::json;

const std::string kKt7 = KT7_BINARY;
const std::string kSim = KT7_SIM_BINARY;

constexpr const char kDevices[] = R"(# the bench's own parts
[[device]]
name = "XY27C256"     # second source of the Am27C256, with an ID of its own
copy = "Am27C256"
maker_id = 0x3A
device_id = 0x8C
label = "XYZ SEMI"

[[device]]
name = "HB27C256"     # the Am27C256 under another name
copy = "Am27C256"

[[device]]
name = "AM27C128X"    # the Am27C256's algorithm on a 16 KiB die
copy = "Am27C256"
size = 0x4000
)";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string makeImage(const TempDir& tmp, std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  std::ofstream(tmp.path + "/image.bin", std::ios::binary) << data;
  return data;
}

std::string writeDevices(const TempDir& tmp, const std::string& text = kDevices) {
  const std::string path = tmp.path + "/bench.toml";
  std::ofstream(path) << text;
  return path;
}

// kt7-sim with the chip, until it is told to stop; then its chip file holds what was written.
struct ChipRun {
  Shell run;
  std::string chip;  // the chip's contents after the run
};

ChipRun runAgainstSim(const TempDir& tmp, const std::vector<std::string>& simOptions,
                      const std::string& kt7Words) {
  const std::string chipFile = tmp.path + "/chip.bin";
  std::vector<std::string> options = simOptions;
  options.push_back("out=" + chipFile);
  test::SimProcess sim(options);
  EXPECT_TRUE(sim.device().starts_with("/dev/")) << sim.device();
  ChipRun result{
      runShell("KT7_BEEP=off KT7_COM1=" + sim.device() + " " + kKt7 + " " + kt7Words, tmp), ""};
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.waitForExit(std::chrono::seconds(60)), 0);
  result.chip = slurp(chipFile);
  return result;
}

// The second source's ID is none of the built-in records': T alone finds the user record,
// and the chip holds the image afterwards; the report names the record by its file and line.
TEST(UserDevicesOnTheLine, ASecondSourceIsFoundByItsId) {
  TempDir tmp;
  const std::string devices = writeDevices(tmp);
  const std::string image = makeImage(tmp, 0x8000, 33);
  ChipRun c = runAgainstSim(
      tmp, {"--devices=" + devices, "chip=XY27C256"},
      "--devices=" + devices + " --check-id --report=report.json T " + "L=image.bin W V Q");
  ASSERT_EQ(c.run.exitCode, 0) << c.run.err << c.run.out;
  EXPECT_EQ(c.chip, image);
  // The final screen's status panel shows the record as any other.
  EXPECT_NE(c.run.out.find("ROM_Type      XY27C256"), std::string::npos) << c.run.out;
  EXPECT_NE(c.run.out.find("Algolithm     XYZ SEMI"), std::string::npos) << c.run.out;
  json report = json::parse(slurp(tmp.path + "/report.json"), nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  const json& device = report["selected_device"];
  EXPECT_EQ(device["part"], "XY27C256");
  EXPECT_EQ(device["record"], "user:" + devices + ":2");
  EXPECT_EQ(device["selected_by"], "id");
  EXPECT_EQ(device["maker_id"], "3A");
  EXPECT_EQ(device["device_id"], "008C");
  EXPECT_EQ(device["id_read"], "3A008C");

  // Without the file no record carries the chip's ID.
  ChipRun without = runAgainstSim(tmp, {"--devices=" + devices, "chip=XY27C256"}, "T Q");
  EXPECT_EQ(without.run.exitCode, 3);
  EXPECT_NE(without.run.out.find("Can not setting by ID code."), std::string::npos)
      << without.run.out;
}

// The renamed part by T=NAME, its ID checked against the copied codes; the part of another size
// by T=NAME too: only its 16 KiB are written, verified and left in the chip.
TEST(UserDevicesOnTheLine, ARenamedPartAndAnotherSizeByName) {
  TempDir tmp;
  const std::string devices = writeDevices(tmp);
  {
    const std::string image = makeImage(tmp, 0x8000, 34);
    ChipRun c = runAgainstSim(tmp, {"chip=Am27C256"},
                              "--devices=" + devices + " --check-id T=hb27c256 L=image.bin W V Q");
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err << c.run.out;
    EXPECT_EQ(c.chip, image);
    EXPECT_NE(c.run.out.find("ROM_Type      HB27C256"), std::string::npos) << c.run.out;
  }
  {
    const std::string image = makeImage(tmp, 0x4000, 35);
    ChipRun c = runAgainstSim(
        tmp, {"--devices=" + devices, "chip=AM27C128X"},
        "--devices=" + devices + " --report=report.json T=AM27C128X L=image.bin W V Q");
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err << c.run.out;
    json report = json::parse(slurp(tmp.path + "/report.json"), nullptr, false);
    EXPECT_EQ(report["selected_device"]["record"], "user:" + devices + ":13");
    EXPECT_EQ(report["selected_device"]["changes"], json::array({"size"}));
    EXPECT_EQ(c.chip, image);
    EXPECT_NE(c.run.out.find("ROM_Range     0-003FFF"), std::string::npos) << c.run.out;
  }
}

// A file that is refused ends the run with exit code 2 before the port is opened (the port
// here is a device that does not exist, which would end it with 1), each reason on a line of
// its own with the file, the line and the entry.
TEST(UserDevicesOnTheLine, ARefusedFileEndsTheRunBeforeThePortOpens) {
  TempDir tmp;
  const std::string big = tmp.path + "/big.toml", pipe = tmp.path + "/pipe";
  std::ofstream(big) << std::string(300000, '#');
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);  // no writer: a read would wait for ever
  struct Case {
    const char* name;
    std::string text;  // the file's text, or empty for the path below
    std::string path;
    std::string error;
  };
  const std::string file = tmp.path + "/bench.toml";
  const Case cases[] = {
      {"not TOML", "[[device]\n", "", file + ":1: "},
      {"an unknown key", "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nspeed = 3\n", "",
       file + ":4: entry \"A1\": unknown key \"speed\""},
      {"a built-in name", "[[device]]\nname = \"D2732\"\ncopy = \"D2716\"\n", "",
       file + ":2: entry \"D2732\": \"D2732\" is a built-in part"},
      {"an ID that shadows a built-in part",
       "[[device]]\nname = \"A1\"\ncopy = \"Am27C256\"\ndevice_id = 0xB0\n", "",
       file + ":4: entry \"A1\": ID 0100B0 is the built-in AM29F002BT's (record 255): T would "
              "always select that one"},
      {"two entries of one ID",
       "[[device]]\nname = \"A1\"\ncopy = \"Am27C256\"\ndevice_id = 0x77\n\n"
       "[[device]]\nname = \"A2\"\ncopy = \"Am27C512\"\ndevice_id = 0x77\n",
       "", file + ":6: entry \"A2\": ID 010077 is that of entry \"A1\" (line 1)"},
      {"two entries of one name",
       "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\n[[device]]\nname = \"a1\"\ncopy = "
       "\"D2732\"\n",
       "", file + ":4: entry \"a1\": the name is taken by the entry of line 1"},
      {"an ID the programmer never reports",
       "[[device]]\nname = \"A1\"\ncopy = \"Am27C256\"\ndevice_id = 0x1234\n", "",
       file + ":4: entry \"A1\": ID 011234 can never be read"},
      {"a size of no record of the family",
       "[[device]]\nname = \"A1\"\ncopy = \"Am27C256\"\nsize = 0x400000\n", "",
       file + ":4: entry \"A1\": size 4194304: no built-in record"},
      {"a missing file", "", tmp.path + "/none.toml",
       tmp.path + "/none.toml: cannot be read: No such file or directory"},
      {"a directory", "", tmp.path, tmp.path + ": is a directory, not a file of device records"},
      {"a pipe", "", pipe, pipe + ": is a pipe, not a file of device records"},
      {"a file too large", "", big,
       big + ": is 300000 bytes, larger than a file of device records may be (256 KiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.path;
    if (path.empty()) {
      std::ofstream(file) << c.text;
      path = file;
    }
    Shell run = runShell(
        "KT7_COM1=" + tmp.path + "/no-such-tty " + kKt7 + " --devices=" + path + " T=D2716 Q", tmp);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.substr(0, 5 + c.error.size()), "kt7: " + c.error) << run.err;
    EXPECT_NE(run.err.find("kt7: the device file " + path + " is refused; nothing was opened\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    // kt7-sim refuses it the same way.
    Shell sim = runShell(kSim + " --devices=" + path + " chip=D2716", tmp);
    EXPECT_EQ(sim.exitCode, 2);
    EXPECT_EQ(sim.err.substr(0, 9 + c.error.size()), "kt7-sim: " + c.error) << sim.err;
  }
  // Every bad entry is named, not only the first.
  std::ofstream(file) << "[[device]]\nname = \"A1\"\ncopy = \"Z9\"\n\n"
                         "[[device]]\nname = \"A2\"\ncopy = \"D2716\"\nvpp = 1\n";
  Shell run = runShell(kKt7 + " --devices=" + file + " --list-devices", tmp);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "kt7: " + file + ":3: entry \"A1\": copy = \"Z9\" is no built-in part (kt7 " +
                "--list-devices)\n" + "kt7: " + file +
                ":8: entry \"A2\": vpp = 1 V: the built-in records of type code 0x11 use 25\n" +
                "kt7: the device file " + file + " is refused; nothing was opened\n");
}

// A file kt7 may not read says so; root reads every file, so this holds only for other users.
TEST(UserDevicesOnTheLine, AFileThatMayNotBeReadSaysSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read any file";
  TempDir tmp;
  const std::string file = writeDevices(tmp);
  chmod(file.c_str(), 0);
  Shell run = runShell(kKt7 + " --devices=" + file + " --list-devices", tmp);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.substr(0, 5 + file.size() + 35),
            "kt7: " + file + ": cannot be read: Permission denied");
}

// --sim=chip=NAME beside --devices puts the user record's chip in the built-in simulator's
// socket: T finds it by its ID; without --devices the simulator knows no such chip.
TEST(UserDevicesOnTheLine, TheBuiltInSimulatorKnowsThem) {
  TempDir tmp;
  const std::string devices = writeDevices(tmp);
  Shell run =
      runShell(kKt7 + " --devices=" + devices + " --sim=clock=virtual,chip=xy27c256 T Q", tmp);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("ROM_Type      XY27C256"), std::string::npos) << run.out;
  Shell without = runShell(kKt7 + " --sim=clock=virtual,chip=xy27c256 T Q", tmp);
  EXPECT_EQ(without.exitCode, 1);  // a simulator that cannot start
  EXPECT_NE(without.err.find("unknown chip \"xy27c256\""), std::string::npos) << without.err;
}

// --list-devices and --find-id show the user records after the 339 built-in ones, marked
// "user" with their file and line.
TEST(UserDevicesOnTheLine, TheListingShowsThemAfterTheBuiltInRecords) {
  TempDir tmp;
  const std::string devices = writeDevices(tmp);
  Shell builtIn = runShell(kKt7 + " --list-devices", tmp);
  Shell all = runShell(kKt7 + " --devices=" + devices + " --list-devices", tmp);
  ASSERT_EQ(all.exitCode, 0) << all.err;
  ASSERT_EQ(all.out.substr(0, builtIn.out.size()), builtIn.out);
  EXPECT_EQ(all.out.substr(builtIn.out.size()),
            "user\tXY27C256\t8000\t8\tno\t003A\t008C\t-\tuser:" + devices + ":2\tcopies 35\n" +
                "user\tHB27C256\t8000\t8\tno\t0001\t0010\t-\tuser:" + devices + ":9\tcopies 35\n" +
                "user\tAM27C128X\t4000\t8\tno\t0001\t0010\t-\tuser:" + devices +
                ":13\tcopies 35\tchanges size\n");
  Shell found = runShell(kKt7 + " --devices=" + devices + " --find-id=3a008c", tmp);
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(found.out,
            "user\tXY27C256\t8000\t8\tno\t003A\t008C\t-\tuser:" + devices + ":2\tcopies 35\n");
  Shell named = runShell(kKt7 + " --devices=" + devices + " --list-devices='HB*'", tmp);
  EXPECT_EQ(named.exitCode, 0);
  EXPECT_EQ(named.out.substr(0, 13), "user\tHB27C256");
}

// The JSON form lists them after the 339 built-in records too, each with its origin, the record
// it copies and the fields it changes, and no index or ROM type of its own.
TEST(UserDevicesOnTheLine, TheJsonListingMarksThemAsTheOperatorsOwn) {
  TempDir tmp;
  const std::string devices = writeDevices(tmp);
  Shell all = runShell(kKt7 + " --devices=" + devices + " --list-devices --json", tmp);
  ASSERT_EQ(all.exitCode, 0) << all.err;
  nlohmann::json doc = nlohmann::json::parse(all.out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << all.out;
  const nlohmann::json& records = doc["records"];
  ASSERT_EQ(records.size(), 342u);
  EXPECT_EQ(doc["count"], 342);
  for (std::size_t i = 0; i < 339; ++i) EXPECT_EQ(records[i]["origin"], "builtin") << i;
  const char* names[] = {"XY27C256", "HB27C256", "AM27C128X"};
  const int lines[] = {2, 9, 13};
  for (std::size_t k = 0; k < 3; ++k) {
    const nlohmann::json& r = records[339 + k];
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(r["part"], names[k]);
    EXPECT_EQ(r["origin"], "user:" + devices + ":" + std::to_string(lines[k]));
    EXPECT_TRUE(r["index"].is_null());
    EXPECT_TRUE(r["rom_type"].is_null());
    EXPECT_EQ(r["copies"], 35);
  }
  EXPECT_EQ(records[341]["size"], 0x4000);
  EXPECT_EQ(records[341]["changes"], nlohmann::json::array({"size"}));
  Shell found = runShell(kKt7 + " --devices=" + devices + " --find-id=3a008c --json", tmp);
  ASSERT_EQ(found.exitCode, 0) << found.err;
  nlohmann::json one = nlohmann::json::parse(found.out, nullptr, false);
  ASSERT_EQ(one["records"].size(), 1u) << found.out;
  EXPECT_EQ(one["records"][0]["part"], "XY27C256");
}

}  // namespace
}  // namespace kt7::e2e
