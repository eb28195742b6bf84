/*
 * Tests device records that a user adds in a TOML file, from parsing to use. parseUserDevices
 * turns text into a table whose entries are copies of built-in records with some values changed,
 * and readUserDevices does the same from a path after checking what kind of file it is. The later
 * tests hand a shared table to the program's options, the list printer or the simulator's lookup,
 * and check that built-in records come first in each. The entries of kFile serve most of these
 * tests, so their order and their line numbers are part of the expectations.
 */
#include "catalogue/user_devices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/chip_lookup.h"
#include "catalogue/catalogue_rig.h"
#include "catalogue/device_list.h"
#include "catalogue/device_setup.h"
#include "catalogue/parameter_code.h"
#include "harness/temp_dir.h"
#include "platform/unwind.h"

namespace kt7 {
namespace {

using test::CatalogueRig;
using test::TempDir;

// The three common cases: a second source with its own ID, a part under another name, another
// size of the same family; and a record picked among several of one name, with its voltages.
constexpr const char kFile[] = R"(# devices of the bench
[[device]]
name = "XY27C256"          # second source of the Am27C256
copy = "Am27C256"
maker_id = 0x3A
device_id = 0x8C
label = "XYZ SEMI"

[[device]]
name = "HB27C256"
copy = "Am27C256"

[[device]]
name = "AM27C512X"
copy = "Am27C256"
size = 0x10000

[[device]]
name = "D27C256V"
copy = "D27C256"
copy_label = "intel1"
vpp = 12.5
vcc = 6.0
verify = [4.5, 5.5]
)";

// Finds the first built-in record with exactly this name, upper and lower case being different. A
// label is compared as a prefix, since the algorithm line goes on after it; it picks one record
// where several share a name, as with D27C256. The result goes straight into catalogueRecord in
// places, so a name given there must exist.
int recordOf(const char* name, const char* label = nullptr) {
  for (int i = 0; i < kEndRecord; ++i) {
    const DeviceRecord& r = catalogueRecord(i);
    if (std::strcmp(r.partName, name) == 0 &&
        (label == nullptr || std::strncmp(r.algorithmLine, label, std::strlen(label)) == 0))
      return i;
  }
  return -1;
}

// Parses text that is meant to be good. It returns a value, so it cannot use ASSERT_TRUE, which
// needs a void function; a failed parse is reported here and the caller goes on with whatever the
// table holds.
UserDeviceTable tableOf(const std::string& text) {
  UserDeviceTable table;
  std::string error;
  EXPECT_TRUE(parseUserDevices(text, "bench.toml", table, error)) << error;
  return table;
}

TEST(UserDevices, EachEntryCopiesItsRecordAndChangesOnlyWhatItSays) {
  UserDeviceTable table = tableOf(kFile);
  // The test must stop here if the count is wrong, because the entries are indexed below.
  ASSERT_EQ(table.devices.size(), 4u);
  const DeviceRecord& am = catalogueRecord(recordOf("Am27C256"));

  const UserDevice& second = table.devices[0];
  EXPECT_EQ(second.copiedFrom, recordOf("Am27C256"));
  EXPECT_EQ(second.line, 2);
  EXPECT_EQ(userDeviceOrigin(second), "user:bench.toml:2");
  EXPECT_STREQ(second.record.partName, "XY27C256");
  EXPECT_EQ(second.record.makerId, 0x3A);
  EXPECT_EQ(second.record.deviceId, 0x8C);
  // The label has a field of 12 characters: the 8 of "XYZ SEMI" are padded with 4 spaces, so that
  // the voltages and times behind it keep their columns.
  EXPECT_EQ(std::string(second.record.algorithmLine),
            "XYZ SEMI    " + std::string(am.algorithmLine + 12));
  EXPECT_STREQ(second.record.parameterCode, am.parameterCode);
  // codeChanges names only the keys that alter the parameter code. New IDs and a new label leave
  // the code alone, so the list stays empty.
  EXPECT_TRUE(second.codeChanges.empty());

  const UserDevice& renamed = table.devices[1];
  EXPECT_EQ(renamed.line, 9);
  EXPECT_STREQ(renamed.record.partName, "HB27C256");
  EXPECT_EQ(renamed.record.makerId, am.makerId);
  EXPECT_EQ(renamed.record.deviceId, am.deviceId);
  EXPECT_STREQ(renamed.record.algorithmLine, am.algorithmLine);
  EXPECT_STREQ(renamed.record.parameterCode, am.parameterCode);

  const UserDevice& larger = table.devices[2];
  // Doubling the size from 0x8000 to 0x10000 may touch only character 1 of the code. The two
  // checks after this one compare everything from character 2 on, and character 0, with the copied
  // record.
  EXPECT_EQ(deviceSizeOf(larger.record.parameterCode), 0x10000);
  EXPECT_EQ(std::string(larger.record.parameterCode).substr(2),
            std::string(am.parameterCode).substr(2));
  EXPECT_EQ(larger.record.parameterCode[0], am.parameterCode[0]);
  EXPECT_EQ(larger.codeChanges, std::vector<std::string>{"size"});

  // The voltages the status panel shows follow the set-up code's letters.
  const DeviceRecord& intel1 = catalogueRecord(recordOf("D27C256", "INTEL1"));
  const UserDevice& volts = table.devices[3];
  // D27C256 has several records, so copy_label decides which is copied. The file writes "intel1"
  // and the record has INTEL1: the case of the label does not matter.
  EXPECT_EQ(volts.copiedFrom, recordOf("D27C256", "INTEL1"));
  // Each changed voltage is kept twice, as a letter in the code and as text in the algorithm line,
  // and the two must agree. Here 12.5 gives Q and "12.5 ", and 6.0 gives M and "6.0  ".
  EXPECT_EQ(volts.record.parameterCode[2], 'Q');
  EXPECT_EQ(volts.record.parameterCode[3], 'M');
  // The list [4.5, 5.5] becomes H and L, with 0 filling the unused third place.
  EXPECT_EQ(std::string(volts.record.parameterCode + 16, 3), "HL0");
  EXPECT_EQ(std::string(volts.record.algorithmLine).substr(14, 5), "12.5 ");
  EXPECT_EQ(std::string(volts.record.algorithmLine).substr(21, 5), "6.0  ");
  // Behind the two voltages the line must be that of the copied record, character for character.
  EXPECT_EQ(std::string(volts.record.algorithmLine).substr(27),
            std::string(intel1.algorithmLine).substr(27));
  EXPECT_EQ(volts.codeChanges, (std::vector<std::string>{"vpp", "vcc", "verify"}));
}

TEST(UserDevices, AnEmptyFileIsAnEmptySet) {
  // tableOf also expects the parse to succeed, so a file without entries is accepted and is not an
  // error.
  EXPECT_TRUE(tableOf("# nothing yet\n").devices.empty());
}

// Every refusal names the file, the line, the entry and the reason.
struct Refusal {
  const char* name;
  const char* text;
  // A part of the message, looked for anywhere in it; some cases leave out the beginning or the
  // end.
  const char* error;
};

const Refusal kRefusals[] = {
    {"not TOML", "[[device]\nname = 1\n", "bench.toml:1: "},
    // The reader's own reason quotes the text, a line break of it too: shown as \x0A.
    {"a reason quoting a line break", "a = fal\nb = 1\n",
     "bench.toml:1: Error while parsing boolean: expected 'false', saw 'fal\\x0A'"},
    {"a key of no entry", "colour = 3\n", "bench.toml:1: unknown table or key \"colour\""},
    {"an unknown key", "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nspeed = 3\n",
     "bench.toml:4: entry \"A1\": unknown key \"speed\""},
    {"no name", "[[device]]\ncopy = \"D2716\"\n", "bench.toml:1: entry 1: no name"},
    {"no copy", "[[device]]\nname = \"A1\"\n", "bench.toml:1: entry \"A1\": no copy"},
    {"a name that is a number", "[[device]]\nname = 2716\ncopy = \"D2716\"\n",
     "bench.toml:2: entry 1: name must be a string"},
    {"a name too long", "[[device]]\nname = \"ABCDEFGHIJKL\"\ncopy = \"D2716\"\n",
     "bench.toml:2: entry 1: the name \"ABCDEFGHIJKL\" must be 1 to 11"},
    {"a name with a comma", "[[device]]\nname = \"A,1\"\ncopy = \"D2716\"\n",
     "the name \"A,1\" must be"},
    {"a name that begins with 0", "[[device]]\nname = \"0X27\"\ncopy = \"D2716\"\n",
     "bench.toml:2: entry \"0X27\": a part name may not begin with \"0\""},
    {"a built-in name", "[[device]]\nname = \"am27c256\"\ncopy = \"D2716\"\n",
     "bench.toml:2: entry \"am27c256\": \"am27c256\" is a built-in part"},
    {"an unknown part copied", "[[device]]\nname = \"A1\"\ncopy = \"Z9\"\n",
     "bench.toml:3: entry \"A1\": copy = \"Z9\" is no built-in part"},
    {"a part of several records", "[[device]]\nname = \"A1\"\ncopy = \"D27C256\"\n",
     "bench.toml:3: entry \"A1\": D27C256 has 3 records: 33 (INTEL1), 34 (INTEL2), 322 (INTEL3)"},
    {"a label no record has",
     "[[device]]\nname = \"A1\"\ncopy = \"D27C256\"\ncopy_label = \"AMD\"\n",
     "bench.toml:4: entry \"A1\": copy_label = \"AMD\" is no label of D27C256"},
    {"an index of another part", "[[device]]\nname = \"A1\"\ncopy = \"D27C256\"\ncopy_index = 35\n",
     "bench.toml:4: entry \"A1\": copy_index = 35 is not a record of D27C256"},
    {"a maker beyond two digits", "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nmaker_id = 0x189\n",
     "bench.toml:4: entry \"A1\": maker_id must be 0x00 to 0xFF"},
    {"an ID never read so", "[[device]]\nname = \"A1\"\ncopy = \"Am27C256\"\ndevice_id = 0x1234\n",
     "bench.toml:4: entry \"A1\": ID 011234 can never be read: the programmer's reply is matched "
     "as 010034"},
    {"an ID of a built-in part",
     "[[device]]\nname = \"A1\"\ncopy = \"Am27C256\"\ndevice_id = 0xB0\n",
     "bench.toml:4: entry \"A1\": ID 0100B0 is the built-in AM29F002BT's (record 255)"},
    {"a label too long", "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nlabel = \"ABCDEFGHIJKLM\"\n",
     "bench.toml:4: entry \"A1\": label must be 1 to 12 printable characters"},
    {"a size not a power of two", "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nsize = 3000\n",
     "bench.toml:4: entry \"A1\": size must be a power of two"},
    {"a size the family lacks", "[[device]]\nname = \"A1\"\ncopy = \"Am27C256\"\nsize = 0x400000\n",
     "bench.toml:4: entry \"A1\": size 4194304: no built-in record of type code 1x (byte-wide)"},
    // The size digit is the type code's low digit, by which a device-side program is chosen.
    {"a size whose type code has no program to upload",
     "[[device]]\nname = \"A1\"\ncopy = \"M29F002T\"\ncopy_index = 254\nsize = 0x80000\n",
     "bench.toml:5: entry \"A1\": size 524288: no built-in record of type code Bx"},
    {"a Vpp no record of the type uses", "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nvpp = 21\n",
     "bench.toml:4: entry \"A1\": vpp = 21 V: the built-in records of type code 0x11 use 25"},
    {"a Vpp for a flash that shows none",
     "[[device]]\nname = \"A1\"\ncopy = \"AM29F002BT\"\nvpp = 12\n",
     "bench.toml:4: entry \"A1\": vpp: AM29F002BT shows \"----\" there, which its set-up code does "
     "not say; its vpp is not changed"},
    {"a Vcc for a low-voltage part", "[[device]]\nname = \"A1\"\ncopy = \"28F400B3-T\"\nvcc = 5\n",
     "bench.toml:4: entry \"A1\": vcc: 28F400B3-T shows \"3.0\" there"},
    {"a Vcc as text", "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nvcc = \"5\"\n",
     "bench.toml:4: entry \"A1\": vcc must be a number of volts"},
    {"four verify voltages", "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nverify = [5, 5, 5, 5]\n",
     "bench.toml:4: entry \"A1\": verify must be a list of 1 to 3 voltages"},
    {"a verify voltage not in the table",
     "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nverify = [4.4]\n",
     "bench.toml:4: entry \"A1\": verify: 4.4 V is no verify voltage"},
    {"an EPROM made erasable", "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\nerasable = true\n",
     "bench.toml:4: entry \"A1\": erasable = true: no built-in record of type code 0x11"},
    {"a flash made unerasable",
     "[[device]]\nname = \"A1\"\ncopy = \"AM29F002BT\"\nerasable = false\n",
     "entry \"A1\": erasable = false"},
    {"two entries of one name",
     "[[device]]\nname = \"A1\"\ncopy = \"D2716\"\n[[device]]\nname = \"a1\"\ncopy = \"D2732\"\n",
     "bench.toml:4: entry \"a1\": the name is taken by the entry of line 1"},
    {"two entries of one ID",
     "[[device]]\nname = \"A1\"\ncopy = \"Am27C256\"\ndevice_id = 0x77\n"
     "[[device]]\nname = \"A2\"\ncopy = \"Am27C512\"\ndevice_id = 0x77\n",
     "bench.toml:5: entry \"A2\": ID 010077 is that of entry \"A1\" (line 1)"},
};

TEST(UserDevices, ABadFileIsRefusedWithItsLineEntryAndReason) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    UserDeviceTable table;
    std::string error;
    EXPECT_FALSE(parseUserDevices(c.text, "bench.toml", table, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // A file is taken as a whole or not at all. In the cases with two entries the first is good by
    // itself, and still must not remain in the table.
    EXPECT_TRUE(table.devices.empty());
  }
}

TEST(UserDevices, EveryBadEntryOfAFileIsNamed) {
  UserDeviceTable table;
  std::string error;
  EXPECT_FALSE(parseUserDevices(
      "[[device]]\nname = \"A1\"\ncopy = \"Z9\"\n[[device]]\nname = \"A2\"\ncopy = \"D2716\"\n"
      "[[device]]\nname = \"A3\"\ncopy = \"D2716\"\nvpp = 1\n",
      "f.toml", table, error));
  EXPECT_NE(error.find("f.toml:3: entry \"A1\""), std::string::npos) << error;
  EXPECT_NE(error.find("f.toml:10: entry \"A3\""), std::string::npos) << error;
  EXPECT_EQ(error.find("\"A2\""), std::string::npos) << error;
}

// Files kt7 cannot take say why in so many words.
TEST(UserDevices, AFileThatCannotBeTakenSaysWhy) {
  TempDir dir;
  const std::string big = dir.path + "/big.toml", pipe = dir.path + "/pipe";
  // The content is a single TOML comment, so nothing but the length, one byte over the limit, can
  // be the reason for the refusal.
  std::ofstream(big) << std::string(kUserDeviceFileLimit + 1, '#');
  // Opening a pipe for reading waits until something opens it for writing. Nothing does here, so
  // the reader has to look at the kind of file first, or the test would hang.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {dir.path + "/missing.toml", dir.path + "/missing.toml: cannot be read: No such file"},
      {dir.path, dir.path + ": is a directory, not a file of device records"},
      {pipe, pipe + ": is a pipe, not a file of device records"},
      {big, big + ": is 262145 bytes, larger than a file of device records may be (256 KiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UserDeviceTable table;
    std::string error;
    EXPECT_FALSE(readUserDevices(c.path, table, error));
    // Only the beginning is compared, because the system's own text for a missing file goes on
    // after "No such file".
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
  // A file of exactly the limit is read.
  const std::string full = dir.path + "/full.toml";
  // With the test above this fixes both sides of the limit: 262144 bytes are read, 262145 are
  // refused.
  std::ofstream(full) << std::string(kUserDeviceFileLimit, '#');
  UserDeviceTable table;
  std::string error;
  EXPECT_TRUE(readUserDevices(full, table, error)) << error;
  if (geteuid() != 0) {  // root reads any file
    const std::string locked = dir.path + "/locked.toml";
    std::ofstream(locked) << "\n";
    // The permissions are taken away after the file is written, so that only the reading fails.
    chmod(locked.c_str(), 0);
    EXPECT_FALSE(readUserDevices(locked, table, error));
    EXPECT_EQ(error, locked + ": cannot be read: Permission denied");
  }
}

// Each call parses kFile again, so two rigs never share a table. The program's options hold the
// pointer, which keeps the records alive as long as the rig uses them.
std::shared_ptr<const UserDeviceTable> sharedTable() {
  return std::make_shared<UserDeviceTable>(tableOf(kFile));
}

TEST(UserDevices, AutoSelectionFindsThemOnlyAfterTheBuiltInRecords) {
  // A second source's ID: only the user record carries it.
  CatalogueRig rig("id=3A008C");
  rig.kt.options.userDevices = sharedTable();
  // User records are numbered on from the built-in ones, so the first entry of the table has the
  // index kCatalogueSize.
  EXPECT_EQ(autoSelectById(rig.kt, 0), kCatalogueSize);
  EXPECT_STREQ(rig.kt.device.DeviceName, "XY27C256");
  EXPECT_STREQ(rig.kt.device.AlgorithmLabel, "XYZ SEMI    ");
  EXPECT_EQ(rig.text(2, 68, 8), "XY27C256");
  EXPECT_EQ(rig.kt.selection.parameterCode,
            rig.kt.options.userDevices->devices[0].record.parameterCode);
  // Exactly one set-up command may go out: no built-in record is tried on the programmer before
  // the user's record is found.
  EXPECT_EQ(rig.commandsStartingWith("T").size(), 1u);

  // The renamed part's ID is the built-in one's, which wins.
  CatalogueRig builtIn("id=010010");
  builtIn.kt.options.userDevices = sharedTable();
  EXPECT_EQ(autoSelectById(builtIn.kt, 0), recordOf("Am27C256"));
  EXPECT_STREQ(builtIn.kt.device.DeviceName, "Am27C256");
}

TEST(UserDevices, AUserRecordRefusedBySetUpEndsWithTheIdBox) {
  CatalogueRig rig("id=3A008C,refuse=T");
  rig.kt.options.userDevices = sharedTable();
  // One key is queued, and it closes the first box. The ID box that follows then waits for a key
  // that will not come, and the exception for exhausted input is what brings the test out of it
  // with the box still on the screen.
  rig.keys.key(keyCodeOf('x'));  // the "Can not set up." box
  EXPECT_THROW(autoSelectById(rig.kt, 0), platform::InputExhausted);
  EXPECT_EQ(rig.text(5, 10, 27), "Can not setting by ID code.");
  // A record that the programmer refused must not stay behind as the selected device.
  EXPECT_STREQ(rig.kt.device.DeviceName, "");
}

TEST(UserDevices, SelectionByNameTakesThemWhenNoBuiltInPartHasTheName) {
  CatalogueRig rig;
  rig.kt.options.userDevices = sharedTable();
  // The name is given in lower case and still finds the entry; the device then carries the name as
  // the file spells it.
  EXPECT_EQ(selectByName(rig.kt, "am27c512x", 0), 0);
  EXPECT_STREQ(rig.kt.device.DeviceName, "AM27C512X");
  // The last address follows the changed size: 0x10000 bytes end at 0xFFFF.
  EXPECT_EQ(rig.kt.device.DeviceEnd, 0xFFFF);
  // The set-up line is the letter T followed by the whole parameter code, so this shows that the
  // code with the changed size reaches the programmer.
  EXPECT_EQ(rig.commandsStartingWith("T").back(),
            std::string("T") + rig.kt.options.userDevices->devices[2].record.parameterCode);
  // A variant number does not wander into the next user record.
  EXPECT_EQ(selectByName(rig.kt, "HB27C256", 1), 0);
  EXPECT_STREQ(rig.kt.device.DeviceName, "HB27C256");
  // Without the table the name is unknown.
  CatalogueRig plain;
  EXPECT_EQ(selectByName(plain.kt, "HB27C256", 0), -1);
}

TEST(UserDevices, TheyAreListedAfterTheBuiltInRecords) {
  std::ostringstream builtIn, both;
  printDeviceList(builtIn);
  const std::shared_ptr<const UserDeviceTable> table = sharedTable();
  printDeviceList(both, table.get());
  const std::string listed = both.str();
  // The test must stop here if the list is shorter than the built-in one, because substr throws
  // when its start lies beyond the end.
  ASSERT_EQ(listed.substr(0, builtIn.str().size()), builtIn.str());
  // Sizes and IDs are in hexadecimal. The number after "copies" is the index of the built-in
  // record, and the last column appears only for entries whose parameter code was changed.
  EXPECT_EQ(listed.substr(builtIn.str().size()),
            "user\tXY27C256\t8000\t8\tno\t003A\t008C\t-\tuser:bench.toml:2\tcopies 35\n"
            "user\tHB27C256\t8000\t8\tno\t0001\t0010\t-\tuser:bench.toml:9\tcopies 35\n"
            "user\tAM27C512X\t10000\t8\tno\t0001\t0010\t-\tuser:bench.toml:13\tcopies 35\t"
            "changes size\n"
            "user\tD27C256V\t8000\t8\tno\t0089\t008C\t-\tuser:bench.toml:18\tcopies 33\t"
            "changes vpp,vcc,verify\n");
  std::ostringstream named, byId;
  // The inner call appends to builtIn only to get its count. Its text was compared above and is
  // not needed again, so the two calls may run in either order.
  EXPECT_EQ(printDevicesNamed(named, "*27C512*", table.get()),
            1 + printDevicesNamed(builtIn, "*27C512*"));
  EXPECT_NE(named.str().find("user\tAM27C512X"), std::string::npos);
  // The ID is given as six digits: 3A for the maker, then 008C for the device. D27C256V also has
  // the device ID 008C, but its maker is 89, so one line is printed.
  EXPECT_EQ(printDevicesWithId(byId, "3A008C", table.get()), 1);
  EXPECT_EQ(byId.str().substr(0, 14), "user\tXY27C256\t");
}

TEST(UserDevices, TheSimulatorKnowsThemAfterTheBuiltInParts) {
  // The lookup takes its own share of the table, which has no other owner here and would otherwise
  // be gone after this statement.
  sim::ChipLookup lookup = catalogueChipLookup(sharedTable());
  std::optional<sim::PartInfo> second = lookup("xy27c256");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->makerId, 0x3A);
  EXPECT_EQ(second->deviceId, 0x8C);
  EXPECT_EQ(second->size, 0x8000u);
  ASSERT_TRUE(lookup("AM27C512X"));
  EXPECT_EQ(lookup("AM27C512X")->size, 0x10000u);
  // Three entries copy this part, yet its own name must still give the built-in record with the
  // built-in maker ID.
  EXPECT_EQ(lookup("Am27C256")->makerId, 0x01);
  // A lookup made without a table does not know the name, so the entries come from the table
  // handed over and not from state kept between calls.
  EXPECT_FALSE(catalogueChipLookup()("XY27C256"));
}

}  // namespace
}  // namespace kt7
