// The production options in the program: the report of a run read back with a JSON parser, the
// image guard, the ID check, every difference of a failed verify, serial numbers and unattended
// saves, each against the simulated programmer in virtual time.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "catalogue/device_catalogue.h"
#include "harness/rig.h"
#include "harness/schema_check.h"
#include "platform/unwind.h"
#include "production/station_log.h"

namespace kt7::test {
namespace {

using nlohmann::json;

// CRC-32 as zip and PNG define it (reflected, polynomial 0xEDB88320), bit by bit.
std::uint32_t crc32Of(const std::vector<std::uint8_t>& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string crcText(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

// sha256sum's word for a file.
std::string sha256sumOf(const std::string& path) {
  std::string command = "sha256sum '" + path + "'";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "";
  char line[200] = {};
  if (std::fgets(line, sizeof line, p) == nullptr) line[0] = 0;
  pclose(p);
  return std::string(line).substr(0, 64);
}

std::vector<std::uint8_t> randomImage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  return data;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A report read back, held to the published schema on the way.
json readJson(const std::string& path) {
  EXPECT_EQ(schemaFaults(kReportSchema, path), "");
  std::ifstream in(path);
  return json::parse(in, nullptr, /*allow_exceptions=*/false);
}

bool onScreen(const Rig& rig, const std::string& text) {
  return rig.screen().dumpText().find(text) != std::string::npos;
}

int commandsBeginningWith(Rig& rig, char letter) {
  int n = 0;
  for (const std::string& c : rig.commands()) n += c.size() > 1 && c[0] == letter;
  return n;
}

// A 32 KiB image on a D27C256, with the report of the run in the rig's folder.
struct ImageRun {
  explicit ImageRun(const std::string& simOptions, unsigned seed = 7)
      : image(randomImage(0x8000, seed)), rig("chip=D27C256," + simOptions) {
    imagePath = rig.tmpDir() + "/image.bin";
    reportPath = rig.tmpDir() + "/report.json";
    writeFile(imagePath, image);
    rig.options.production.reportFile = reportPath;
  }
  std::vector<std::uint8_t> image;
  Rig rig;
  std::string imagePath, reportPath;
};

// A run that writes and verifies reports every word in order, with its range, its figures and
// the hashes of the data concerned.
TEST(Report, OfASuccessfulRunHoldsEveryWord) {
  ImageRun run("");
  EXPECT_EQ(run.rig.run({"T=D27C256", "L=" + run.imagePath, "W", "V", "Q"}).exitCode, 0);
  json r = readJson(run.reportPath);
  ASSERT_FALSE(r.is_discarded()) << "the report is not JSON";
  EXPECT_EQ(r["version"], KT7_VERSION);
  EXPECT_EQ(r["port"], "COM1");
  EXPECT_EQ(r["programmer"]["firmware"], 40);
  EXPECT_EQ(r["programmer"]["link_speed"], 115200);
  EXPECT_EQ(r["selected_device"]["part"], "D27C256");
  EXPECT_EQ(r["selected_device"]["selected_by"], "name");
  EXPECT_EQ(r["selected_device"]["id_read"], nullptr);
  EXPECT_EQ(r["exit_code"], 0);

  const std::string sha = sha256sumOf(run.imagePath);
  const std::string crc = crcText(crc32Of(run.image));
  ASSERT_EQ(r["words"].size(), 5u);
  struct Expected {
    const char* action;
    std::int64_t bytes;
    bool hashed;
  };
  const Expected expected[] = {{"select device", 0, false},
                               {"load", 0x8000, true},
                               {"write", 0x8000, true},
                               {"verify", 0x8000, true},
                               {"quit", 0, false}};
  for (std::size_t i = 0; i < 5; ++i) {
    const json& w = r["words"][i];
    SCOPED_TRACE(w["word"].get<std::string>());
    EXPECT_EQ(w["action"], expected[i].action);
    EXPECT_EQ(w["result"], "ok");
    EXPECT_EQ(w["failure"], nullptr);
    EXPECT_EQ(w["bytes"], expected[i].bytes);
    EXPECT_EQ(w["sha256"], expected[i].hashed ? json(sha) : json(nullptr));
    EXPECT_EQ(w["crc32"], expected[i].hashed ? json(crc) : json(nullptr));
  }
  const json& write = r["words"][2];
  EXPECT_EQ(write["range"]["device_start"], 0);
  EXPECT_EQ(write["range"]["device_end"], 0x7FFF);
  EXPECT_EQ(write["range"]["buffer_start"], 0);
  EXPECT_EQ(write["range"]["bus_size"], 1);
  EXPECT_EQ(write["range"]["rom_no"], 0);
  // The write's transfer sum is the sum of the image's bytes, as the status panel shows it.
  unsigned sum = 0;
  for (std::uint8_t b : run.image) sum = (sum + b) & 0xFFFF;
  EXPECT_EQ(write["checksum"], sum);
  EXPECT_GT(write["duration_s"].get<double>(), 0.0);
  EXPECT_EQ(write["steps"][0]["step"], "write");
  EXPECT_EQ(write["steps"][0]["device_start"], 0);
  EXPECT_EQ(write["steps"][0]["device_end"], 0x7FFF);
  EXPECT_EQ(write["steps"][0]["buffer_start"], 0);
}

// Every report says when (UTC), where and by whom, with the start-up as a step of its own; a
// start-up that failed says so.
TEST(Report, SaysWhenWhereAndWhoWithTheStartUpAsAStep) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  for (const bool carrier : {true, false}) {
    SCOPED_TRACE(carrier ? "a run" : "a start-up without carrier");
    ImageRun run(carrier ? "" : "nocarrier");
    const std::string before = utcText(utcNowMs());
    EXPECT_EQ(run.rig.run({"T=D27C256", "L=" + run.imagePath, "Q"}).exitCode, carrier ? 0 : 1);
    const std::string after = utcText(utcNowMs());
    json r = readJson(run.reportPath);
    ASSERT_FALSE(r.is_discarded());
    const std::string started = r["started_utc"], ended = r["ended_utc"];
    EXPECT_TRUE(before <= started && started <= ended && ended <= after)
        << before << " " << started << " " << ended << " " << after;
    EXPECT_EQ(started.size(), 24u) << started;  // 2027-01-04T12:41:42.123Z
    EXPECT_EQ(r["host"], host);
    EXPECT_EQ(r["operator"], getpwuid(getuid())->pw_name);
    EXPECT_EQ(r["start_up"]["result"], carrier ? "ok" : "failed");
    EXPECT_EQ(r["start_up"]["started_utc"], started);
    EXPECT_LE(r["start_up"]["ended_utc"].get<std::string>(), ended);
  }
}

// A verify that fails: its entry says so in the screen's words, the words after it did not run,
// and the report still comes (the run ended at a key wait).
TEST(Report, OfAFailedVerifyNamesTheFailureAndTheWordsNotRun) {
  ImageRun run("failat=16");
  EXPECT_EQ(
      run.rig.run({"T=D27C256", "L=" + run.imagePath, "W=0,FF,0", "V", "S=x.bin", "Q"}).exitCode,
      3);
  json r = readJson(run.reportPath);
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["exit_code"], 3);
  ASSERT_EQ(r["words"].size(), 6u);
  const json& write = r["words"][2];
  EXPECT_EQ(write["result"], "failed");
  EXPECT_EQ(write["bytes"].get<int>() <= 0x100, true);
  EXPECT_NE(write["failure"].get<std::string>().find("WRITE failed: "), std::string::npos)
      << write["failure"];
  for (int i : {3, 4, 5}) {
    EXPECT_EQ(r["words"][i]["result"], "not run");
    EXPECT_EQ(r["words"][i]["checksum"], nullptr);
  }
}

// A read's step says how its check against the programmer's block sums went: every block
// compared and matched, left out by the operator, or failed on a line that spoils every reading.
TEST(Report, OfAReadSaysHowItsCheckWent) {
  struct Case {
    const char* name;
    const char* sim;
    bool checked;
    int exitCode;
    const char* outcome;
  };
  const Case cases[] = {
      {"checked", "", true, 0, "matched"},
      {"left out", "", false, 0, "off"},
      {"a programmer without sums", "fw=39", true, 0, "unavailable"},
      {"bit errors beyond every reading", "ber=1e-3", true, 3, "failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRun run(c.sim);
    run.rig.options.readCheck = c.checked;
    EXPECT_EQ(run.rig.run({"T=D27C256", "R", "Q"}).exitCode, c.exitCode);
    json r = readJson(run.reportPath);
    ASSERT_FALSE(r.is_discarded());
    const json& step = r["words"][1]["steps"][0];
    EXPECT_EQ(step["step"], "read");
    EXPECT_EQ(step["read_check"]["outcome"], c.outcome) << step;
    if (std::string(c.outcome) == "matched") {
      EXPECT_EQ(step["read_check"]["blocks"], 41);  // the verify's blocks of a whole device
      EXPECT_EQ(step["read_check"]["rereads"], 0);
    }
    if (std::string(c.outcome) == "failed") {
      EXPECT_GT(step["read_check"]["rereads"], 0);
    }
  }
}

// --diff: a verify that fails reads the whole range back and lists every difference, in the
// report (all) and on the error output; the screen shows the programmer's NG as before.
TEST(Diff, ListsEveryDifferingByte) {
  std::vector<std::uint8_t> image = randomImage(0x8000, 3);
  // Three bytes differ: two have a 1 more (a write could still clear it), one a 0 too many.
  std::vector<std::uint8_t> chip = image;
  struct Change {
    std::int64_t address;
    std::uint8_t buffer, chip;
    bool needsErase;
  };
  const Change changes[] = {
      {0x0010, 0x10, 0x11, false}, {0x1234, 0xF0, 0x70, true}, {0x7FFF, 0x00, 0x80, false}};
  for (const Change& c : changes) {
    image[static_cast<std::size_t>(c.address)] = c.buffer;
    chip[static_cast<std::size_t>(c.address)] = c.chip;
  }
  Rig probe;
  const std::string chipPath = probe.tmpDir() + "/chip.bin";
  writeFile(chipPath, chip);
  Rig rig("chip=D27C256,in=" + chipPath);
  const std::string imagePath = rig.tmpDir() + "/image.bin";
  writeFile(imagePath, image);
  rig.options.production.reportFile = rig.tmpDir() + "/report.json";
  rig.options.production.diff = true;
  EXPECT_EQ(rig.run({"T=D27C256", "L=" + imagePath, "V", "Q"}).exitCode, 3);
  EXPECT_TRUE(onScreen(rig, "NG : 000010 10 11")) << rig.screen().dumpText();

  json r = readJson(rig.options.production.reportFile);
  ASSERT_FALSE(r.is_discarded());
  const json& list = r["words"][2]["differences"];
  ASSERT_EQ(list.size(), 3u) << list;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i]["device_address"], changes[i].address);
    EXPECT_EQ(list[i]["buffer"], changes[i].buffer);
    EXPECT_EQ(list[i]["chip"], changes[i].chip);
    EXPECT_EQ(list[i]["needs_erase"], changes[i].needsErase);
  }
  const std::string err = rig.errorOutput();
  EXPECT_NE(err.find("kt7: VERIFY 000000-007FFF: 3 bytes differ\n"), std::string::npos) << err;
  EXPECT_NE(err.find("kt7:   001234 buffer F0 chip 70 (a 0 where a 1 is wanted"),
            std::string::npos);
  EXPECT_NE(err.find("kt7:   007FFF buffer 00 chip 80\n"), std::string::npos);
  // The buffer is the image still: the read-back went into memory of its own.
  EXPECT_EQ(r["words"][2]["sha256"], sha256sumOf(imagePath));
}

// A verify of a range whose device addresses are not its buffer addresses: each difference
// names both, as the range maps them.
TEST(Diff, NamesTheDeviceAndTheBufferAddress) {
  Rig rig("chip=D27C256");  // blank
  std::vector<std::uint8_t> image = {0x00, 0x11, 0x22, 0x33};
  const std::string imagePath = rig.tmpDir() + "/image.bin";
  writeFile(imagePath, image);
  rig.options.production.reportFile = rig.tmpDir() + "/report.json";
  rig.options.production.diff = true;
  EXPECT_EQ(rig.run({"T=D27C256", "L=" + imagePath, "V=100,103,0", "Q"}).exitCode, 3);
  json r = readJson(rig.options.production.reportFile);
  ASSERT_FALSE(r.is_discarded());
  const json& list = r["words"][2]["differences"];
  ASSERT_EQ(list.size(), 4u) << list;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i]["device_address"], 0x100 + i);
    EXPECT_EQ(list[i]["buffer_address"], i);
    EXPECT_EQ(list[i]["buffer"], image[static_cast<std::size_t>(i)]);
    EXPECT_EQ(list[i]["chip"], 0xFF);
  }
  EXPECT_NE(rig.errorOutput().find("kt7:   000100 buffer 00 chip FF\n"), std::string::npos)
      << rig.errorOutput();
}

// A chip with more differences than the error output lists: the first 20 and the count there,
// all of them in the report.
TEST(Diff, ErrorOutputStopsAtTwentyTheReportDoesNot) {
  Rig rig("chip=D27C256");  // blank: every byte the image does not have as FF differs
  std::vector<std::uint8_t> image(0x100, 0xFF);
  for (int i = 0; i < 25; ++i) image[static_cast<std::size_t>(i * 8)] = 0x00;
  const std::string imagePath = rig.tmpDir() + "/image.bin";
  writeFile(imagePath, image);
  rig.options.production.reportFile = rig.tmpDir() + "/report.json";
  rig.options.production.diff = true;
  EXPECT_EQ(rig.run({"T=D27C256", "L=" + imagePath, "V=0,FF,0", "Q"}).exitCode, 3);
  json r = readJson(rig.options.production.reportFile);
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["words"][2]["differences"].size(), 25u);
  const std::string err = rig.errorOutput();
  EXPECT_NE(err.find("25 bytes differ"), std::string::npos) << err;
  EXPECT_NE(err.find("kt7:   ... and 5 more\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("0000A0 buffer"), std::string::npos) << "the 21st is listed";
}

// --expect-sha256 lets the right image go to the chip and refuses another before a byte goes to
// the programmer.
TEST(ExpectSha256, GuardsTheImageInTheBuffer) {
  struct Case {
    const char* name;
    bool right;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"the right image is written", true, {"W", "V", "Q"}},
      {"another image is not written", false, {"W", "V", "Q"}},
      {"another image is not verified", false, {"V", "Q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRun run("");
    std::string sha = sha256sumOf(run.imagePath);
    if (!c.right) sha[0] = sha[0] == '0' ? '1' : '0';
    run.rig.options.production.expectSha256 = sha;
    std::vector<std::string> words = {"T=D27C256", "L=" + run.imagePath};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult result = run.rig.run(words);
    if (c.right) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(commandsBeginningWith(run.rig, 'W'), 1);
      continue;
    }
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(commandsBeginningWith(run.rig, 'W') + commandsBeginningWith(run.rig, 'V') +
                  commandsBeginningWith(run.rig, 's'),
              0);
    EXPECT_TRUE(onScreen(run.rig, "The image is not the one expected."))
        << run.rig.screen().dumpText();
    EXPECT_NE(run.rig.errorOutput().find("not " + sha), std::string::npos);
    EXPECT_EQ(result.failure, c.words[0] + ": The image is not the one expected.");
  }
}

// --check-id reads the chip's ID before the first write and refuses the wrong chip.
TEST(CheckId, RefusesAChipOfAnotherPart) {
  struct Case {
    const char* name;
    const char* chip;
    int exitCode;
    int writes;
    const char* idRead;
  };
  const Case cases[] = {
      {"the chip of the record", "AM29F002BT", 0, 1, "0100B0"},
      {"a chip of another part", "AM29F002BB", 3, 0, "010034"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(std::string("chip=") + c.chip);
    rig.options.production.checkId = true;
    rig.options.production.reportFile = rig.tmpDir() + "/report.json";
    RunResult result = rig.run({"T=AM29F002BT", "W=0,FF,0", "W=100,1FF,100", "Q"});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(commandsBeginningWith(rig, 'W'), c.writes == 0 ? 0 : 2);
    // One ID read for each word that writes (each may meet a new chip), then the device set up
    // again.
    int reads = 0;
    std::vector<std::string> commands = rig.commands();
    for (std::size_t i = 0; i < commands.size(); ++i)
      if (commands[i] == "S") {
        ++reads;
        ASSERT_LT(i + 1, commands.size());
        EXPECT_EQ(commands[i + 1][0], 'T') << "the device is not set up again";
      }
    EXPECT_EQ(reads, c.exitCode == 0 ? 2 : 1);
    json r = readJson(rig.options.production.reportFile);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["selected_device"]["id_read"], c.idRead);
    if (c.exitCode == 3) {
      EXPECT_TRUE(onScreen(rig, "expected 0100B0, found 010034")) << rig.screen().dumpText();
      EXPECT_EQ(result.failure, "W=0,FF,0: expected 0100B0, found 010034");
    }
  }
}

// A record without an ID is written unchecked, with a warning; a device selected by its ID is
// not read again; without the option nothing is read.
TEST(CheckId, LeavesOutWhatItCannotOrNeedNotCheck) {
  struct Case {
    const char* name;
    const char* sim;
    std::vector<std::string> words;
    bool option;
    const char* warning;
    int reads;
  };
  const Case cases[] = {
      {"a record without an ID",
       "chip=D2716",
       {"T=D2716", "W=0,F,0", "Q"},
       true,
       "kt7: warning: D2716 has no ID code in the catalogue; its ID is not checked\n",
       0},
      {"a device selected by its ID", "chip=AM29F002BT", {"T", "W=0,F,0", "Q"}, true, "", 1},
      {"no --check-id", "chip=AM29F002BB", {"T=AM29F002BT", "W=0,F,0", "Q"}, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.sim);
    rig.options.production.checkId = c.option;
    EXPECT_EQ(rig.run(c.words).exitCode, 0);
    int reads = 0;
    for (const std::string& command : rig.commands()) reads += command == "S";
    EXPECT_EQ(reads, c.reads);
    if (*c.warning) {
      EXPECT_NE(rig.errorOutput().find(c.warning), std::string::npos) << rig.errorOutput();
    }
  }
}

// A device chosen from the menu is checked too, before every write the operator starts from the
// menu: each may be on a new chip. The second write meets a chip of another part and is refused.
TEST(CheckId, ChecksBeforeEveryWriteFromTheMenu) {
  int record = -1;
  for (int i = 0; i < kCatalogueSize && record < 0; ++i)
    if (std::string(catalogueRecord(i).partName) == "AM29F002BT") record = i;
  ASSERT_GE(record, 0);
  const int entry = romTypeOfRecord(record);
  ASSERT_GT(entry, 0);
  ASSERT_FALSE(romTypeEntry(entry).direct);
  Rig rig("chip=AM29F002BT");
  rig.options.production.checkId = true;
  auto& keys = rig.keys();
  // The banner's key; ROM TYPE SELECT, its line, the record in the algorithm list.
  keys.type("x").type("1").key(kKeyEnter);
  for (int i = 0; i < entry; ++i) keys.key(kKeyDown);
  keys.key(kKeyEnter);
  for (int i = 0; i < record - romTypeEntry(entry).firstRecord; ++i) keys.key(kKeyDown);
  keys.key(kKeyEnter);
  // WRITE on the stored range, twice (a blank check, which changes nothing, between them);
  // another part is in the socket for the second.
  keys.type("3").shift(platform::kLeftShift).key(kKeyEnter).shift(0);
  keys.type("2").shift(platform::kLeftShift).key(kKeyEnter).shift(0);
  keys.call([&] { rig.programmer().options().idDigits = "010034"; });
  keys.type("3").shift(platform::kLeftShift).key(kKeyEnter).shift(0);
  rig.run();
  EXPECT_EQ(rig.kt().selection.by, SelectedBy::kMenu);
  int reads = 0;
  for (const std::string& command : rig.commands()) reads += command == "S";
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(commandsBeginningWith(rig, 'W'), 1);
  EXPECT_TRUE(onScreen(rig, "expected 0100B0, found 010034")) << rig.screen().dumpText();
}

// An erase (F8) and a protect (F9) from the menu change a chip too: its ID is read first, and
// another part's is neither erased nor protected.
TEST(CheckId, ComesBeforeAnEraseAndAProtect) {
  struct Case {
    const char* name;
    const char* part;
    const char* expected;  // the record's ID
    std::function<void(platform::ScriptedInput&)> keys;
    char command;  // of the operation
  };
  const Case cases[] = {
      {"erase", "AM29F002BT", "0100B0", [](platform::ScriptedInput& k) { k.key(kKeyF8).type("Y"); },
       'E'},
      {"protect", "MBM29F400T", "040051",
       [](platform::ScriptedInput& k) {
         k.key(kKeyF9).key(kKeyEnter).type("000000").key(kKeyEnter).type("00FFFF");
         k.key(kKeyEnter).type("Y");
       },
       '%'},
  };
  for (const Case& c : cases) {
    for (bool right : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (right ? ", the right chip" : ", another part"));
      Rig rig(std::string("chip=") + c.part + (right ? "" : ",id=019999"));
      rig.options.production.checkId = true;
      c.keys(rig.keys());
      rig.run({std::string("T=") + c.part});
      int reads = 0, operations = 0;
      for (const std::string& command : rig.commands()) {
        reads += command == "S";
        operations += !command.empty() && command[0] == c.command;
      }
      EXPECT_EQ(reads, 1);
      EXPECT_EQ(operations, right ? 1 : 0);
      EXPECT_EQ(onScreen(rig, std::string("expected ") + c.expected + ", found "), !right)
          << rig.screen().dumpText();
    }
  }
}

// --overwrite answers the rewrite question of a batch save; without it the question stays.
TEST(Overwrite, AnswersTheRewriteQuestionInABatch) {
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "--overwrite" : "without it");
    std::vector<std::uint8_t> contents = randomImage(0x8000, 11);
    Rig probe;
    const std::string chipPath = probe.tmpDir() + "/chip.bin";
    writeFile(chipPath, contents);
    Rig rig("chip=D27C256,in=" + chipPath);
    const std::string saved = rig.tmpDir() + "/rd.bin";
    writeFile(saved, {1, 2, 3});
    rig.options.production.overwrite = overwrite;
    EXPECT_EQ(rig.run({"T=D27C256", "R", "S=" + saved + ",0,7FFF", "Q"}).exitCode,
              overwrite ? 0 : 3);
    std::ifstream in(saved, std::ios::binary);
    std::vector<std::uint8_t> now((std::istreambuf_iterator<char>(in)), {});
    if (overwrite)
      EXPECT_EQ(now, contents);
    else
      EXPECT_EQ(now, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(onScreen(rig, "Do you wait to rewrite it? (Y/N)?"), !overwrite);
  }
}

// --serial puts each chip's number into the buffer before its write; the state file hands out
// the numbers. A failed chip's number is spent when its bytes may be on the chip (the write
// passed the number's address, or the verify failed), unless failed chips are destroyed; one
// that never went to the chip goes back and is used first.
TEST(Serial, EachChipGetsTheNextNumberAndOnlyOneNeverSentGoesBack) {
  Rig probe;
  const std::string state = probe.tmpDir() + "/serial";
  const std::string log = probe.tmpDir() + "/chips.csv";
  struct Chip {
    const char* sim;
    bool reuseFailed;
    int exitCode;
    std::uint64_t serial;
    const char* state;   // in the report
    const char* reason;  // in the log, after "failed,"
  };
  const Chip chips[] = {
      {"", false, 0, 41, "used", nullptr},
      {"failat=2", false, 3, 42, "freed", "WRITE failed: "},        // before the number's address
      {"", false, 0, 42, "used", nullptr},                          // used first
      {"failat=16", false, 3, 43, "spent", "WRITE failed: "},       // at its first byte: spent
      {"verifyfail=80", false, 3, 44, "spent", "VERIFY failed: "},  // the chip holds it
      {"failat=40", true, 3, 45, "freed", "WRITE failed: "},        // --serial-reuse=failed
      {"", false, 0, 45, "used", nullptr},
  };
  std::vector<std::string> logged;
  for (const Chip& c : chips) {
    SCOPED_TRACE(std::string(c.sim) + " " + std::to_string(c.serial));
    Rig rig(std::string("chip=D27C256,") + c.sim);
    rig.options.production.serial = SerialNumbering{0x10, 41, 2, SerialFormat::kBe};
    rig.options.production.serialFile = state;
    rig.options.production.serialReuseFailed = c.reuseFailed;
    rig.options.production.logFile = log;
    rig.options.production.reportFile = rig.tmpDir() + "/report.json";
    EXPECT_EQ(rig.run({"T=D27C256", "W=0,FF,0", "V", "Q"}).exitCode, c.exitCode);
    if (c.exitCode == 0) {
      EXPECT_EQ(rig.programmer().chip().read(0x10), 0);
      EXPECT_EQ(rig.programmer().chip().read(0x11), c.serial);
    }
    json r = readJson(rig.options.production.reportFile);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["words"][1]["serial"]["number"], c.serial);
    EXPECT_EQ(r["words"][1]["serial"]["state"], c.state);
    EXPECT_EQ(r["words"][1]["serial"]["reason"].is_null(), c.reason == nullptr) << r.dump(1);
  }
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "time,port,part,serial,sha256,result,reason");
  for (const Chip& c : chips) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find(",D27C256," + std::to_string(c.serial) + ","), std::string::npos) << line;
    if (c.reason == nullptr)
      EXPECT_TRUE(line.ends_with(",ok,")) << line;
    else
      EXPECT_NE(line.find(std::string(",failed,") + c.reason), std::string::npos) << line;
  }
  EXPECT_FALSE(std::getline(in, line)) << line;
}

// W W V: the first chip was to be verified and was written over before its verify: it failed,
// and its number, which reached it, is not given to the second.
TEST(Serial, AChipWrittenOverBeforeItsVerifyFailsAndKeepsItsNumber) {
  Rig rig("chip=D27C256");
  rig.options.production.serial = SerialNumbering{0x10, 500, 2, SerialFormat::kBe};
  rig.options.production.serialFile = rig.tmpDir() + "/serial";
  rig.options.production.reportFile = rig.tmpDir() + "/report.json";
  rig.run({"T=D27C256", "W=0,FF,0", "W=0,FF,0", "V", "Q"});
  json r = readJson(rig.options.production.reportFile);
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["words"][1]["serial"]["number"], 500);
  EXPECT_EQ(r["words"][1]["serial"]["state"], "spent");
  EXPECT_EQ(r["words"][2]["serial"]["number"], 501);
}

// A signal in the middle of a write spends the number, which the write had sent, and the word's
// failure and the log's reason are the signal's, not a failure an earlier word got over (an
// upload refused while its set-up stood).
TEST(Serial, ASignalInTheMiddleOfAWriteSpendsTheNumberAndSaysSo) {
  Rig rig("prog=0,chip=M27C322,refuse=upload");
  rig.options.production.serial = SerialNumbering{0x0, 900, 4, SerialFormat::kLe};
  rig.options.production.serialFile = rig.tmpDir() + "/serial";
  rig.options.production.logFile = rig.tmpDir() + "/chips.csv";
  rig.options.production.reportFile = rig.tmpDir() + "/report.json";
  rig.keys().type("x");  // answers the refused upload
  bool sent = false;
  rig.pc.clock.onIdle([&] {
    if (sent || !rig.hasProgrammer() || rig.kt().progress.cells < 3) return;
    sent = true;
    throw platform::Terminated{SIGTERM};
  });
  EXPECT_EQ(rig.run({"T=M27C322", "W", "Q"}).exitCode, 128 + SIGTERM);
  json r = readJson(rig.options.production.reportFile);
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["words"][0]["result"], "ok");
  const json& w = r["words"][1];
  EXPECT_EQ(w["result"], "failed");
  EXPECT_TRUE(w["failure"].is_null()) << w["failure"];
  EXPECT_EQ(w["serial"]["number"], 900);
  EXPECT_EQ(w["serial"]["state"], "spent");
  EXPECT_EQ(w["serial"]["reason"],
            "the write sent its bytes to the chip, which failed: ended by signal 15");
  std::ifstream in(rig.options.production.logFile);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find(",900,"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(",failed,ended by signal 15\n")) << text;
}

// A number that does not fit the width is refused before the write and goes back.
TEST(Serial, ANumberThatDoesNotFitIsRefusedBeforeTheWrite) {
  Rig rig("chip=D27C256");
  rig.options.production.serial = SerialNumbering{0, 1000, 3, SerialFormat::kAscii};
  rig.options.production.serialFile = rig.tmpDir() + "/serial";
  EXPECT_EQ(rig.run({"T=D27C256", "W=0,FF,0", "Q"}).exitCode, 3);
  EXPECT_EQ(commandsBeginningWith(rig, 'W'), 0);
  EXPECT_TRUE(onScreen(rig, "Serial 1000 does not fit.")) << rig.screen().dumpText();
  std::ifstream in(rig.options.production.serialFile);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("free 1000\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kt7::test
