#include "catalogue/device_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/catalogue_rig.h"
#include "catalogue/device_catalogue.h"
#include "platform/unwind.h"

namespace kt7 {
namespace {

using test::CatalogueRig;

constexpr const char kD2716Code[] = "11UJ000000000b00J000";

int recordsWithId(std::uint16_t maker, std::uint16_t device) {
  int n = 0;
  for (int i = 0; i < kEndRecord; ++i)
    n += catalogueRecord(i).makerId == maker && catalogueRecord(i).deviceId == device;
  return n;
}

TEST(SetUpDevice, EchoedCodeIsAccepted) {
  CatalogueRig rig;
  EXPECT_EQ(setUpDevice(rig.kt, kD2716Code), 0);
  EXPECT_EQ(rig.commands(), std::vector<std::string>{"T11UJ000000000b00J000"});
  EXPECT_EQ(rig.programmer->firmware().parameterCode(), kD2716Code);
  EXPECT_STREQ(rig.kt.device.DeviceName, "");  // the caller applies the record
}

TEST(SetUpDevice, AnEchoWrongInItsLastCharacterShowsTheBox) {
  CatalogueRig rig("refuse=T");
  // No key: the run stops at the box's key wait, with the box on the screen.
  EXPECT_THROW(setUpDevice(rig.kt, kD2716Code), platform::InputExhausted);
  EXPECT_EQ(rig.text(13, 3, 15), "Can not set up.");
  EXPECT_EQ(rig.text(14, 3, 14), "Press any key.");
  for (auto [row, col] : {std::pair{12, 2}, {12, 49}, {15, 2}, {15, 49}, {13, 2}, {14, 49}})
    EXPECT_EQ(rig.attr(row, col), 0x30) << row << "," << col;
  EXPECT_EQ(rig.attr(13, 3), 0x07);
}

TEST(SetUpDevice, TheBoxClosesWithOneKey) {
  CatalogueRig rig("refuse=T");
  rig.keys.key(keyCodeOf('x'));
  EXPECT_EQ(setUpDevice(rig.kt, kD2716Code), -1);
  EXPECT_TRUE(rig.keys.exhausted());
  for (int row = 12; row <= 15; ++row) {
    EXPECT_EQ(rig.text(row, 2, 48), std::string(48, ' ')) << "row " << row;
    EXPECT_EQ(rig.attr(row, 2), 0x07);
  }
}

TEST(SetUpDevice, ASilentProgrammerFailsAfterTheLinkRecovery) {
  CatalogueRig rig("silentfrom=T");
  rig.keys.key(keyCodeOf('x'));  // closes the "Comunication error occured!" window
  EXPECT_EQ(setUpDevice(rig.kt, kD2716Code), -1);
  EXPECT_TRUE(rig.keys.exhausted());
  EXPECT_EQ(rig.programmer->log().count(sim::SimEventKind::kBreak), 1);
  EXPECT_EQ(rig.link().LinkSpeed, 9600);
}

TEST(SetUpDevice, AnAmpersandCodeUploadsItsProgramAfterTheEcho) {
  CatalogueRig rig;
  EXPECT_EQ(setUpDevice(rig.kt, "B8JJ000000800b19J00F&"), 0);
  ASSERT_EQ(rig.programmer->log().uploads.size(), 1u);
  EXPECT_EQ(rig.programmer->log().uploads[0].header, "$03CF2424");
  EXPECT_EQ(rig.programmer->log().uploads[0].bytes, 976u);
  EXPECT_EQ(rig.programmer->log().uploads[0].verdict, 'T');
}

TEST(SetUpDevice, NoUploadWithoutTheEcho) {
  CatalogueRig rig("refuse=T");
  rig.keys.key(keyCodeOf('x'));
  EXPECT_EQ(setUpDevice(rig.kt, "B8JJ000000800b19J00F&"), -1);
  EXPECT_TRUE(rig.commandsStartingWith("$").empty());
}

TEST(SetUpDevice, AFailedUploadDoesNotFailTheSetUp) {
  CatalogueRig rig("refuse=upload");
  rig.keys.key(keyCodeOf('x'));  // closes "Can not execute."
  EXPECT_EQ(setUpDevice(rig.kt, "B8JJ000000800b19J00F&"), 0);
  EXPECT_EQ(rig.programmer->log().uploads.at(0).verdict, 'F');
}

// The six ID digits the programmer reports, and the record they select.
struct IdCase {
  const char* digits;
  const char* part;
  const char* label;
};

TEST(AutoSelectById, NormalisesTheIdAndSelectsTheFirstMatch) {
  const IdCase cases[] = {
      {"0400A4", "MBM29F040", "FUJITSU(F)  "},
      {"0401E3", "MBM27C512", "FUJITSU2    "},
      {"0401a4", "MBM29F040", "FUJITSU(F)  "},
      {"0401A4", "MBM29F040", "FUJITSU(F)  "},
      {"0407A4", "MBM29F040", "FUJITSU(F)  "},
      {"8911EE", "D27C210", "INTEL       "},
      {"892274", "28F200BX-T", "INTEL(F)    "},
      {"890070", "28F400BX-T", "INTEL(F)    "},
      {"895570", "28F400BX-T", "INTEL(F)    "},
      {"015AB0", "AM29F002BT", "AMD(F)      "},
      {"040751", "MBM29F200T", "FUJITSU(F)  "},  // the first of two parts with one ID
      {"0401B0", "MBM29F002T", "FUJITSU(F)  "},
      {"040134", "MBM29F002B", "FUJITSU(F)  "},
      {"010134", "AM29F002BB", "AMD(F)      "},
      // Lower-case digits select as their upper-case forms do.
      {"0401b0", "MBM29F002T", "FUJITSU(F)  "},
      {"0101b0", "AM29F002BT", "AMD(F)      "},
      {"0401e3", "MBM27C512", "FUJITSU2    "},
      {"8911ee", "D27C210", "INTEL       "},
      // The later D27C256 silicon: the record outside the ROM type list.
      {"89008D", "D27C256", "INTEL3      "},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.digits);
    CatalogueRig rig(std::string("id=") + c.digits);
    int index = autoSelectById(rig.kt, 0);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(catalogueRecord(index).partName, c.part);
    EXPECT_STREQ(rig.kt.device.DeviceName, c.part);
    EXPECT_STREQ(rig.kt.device.AlgorithmLabel, c.label);
    EXPECT_EQ(rig.text(2, 68, static_cast<int>(std::strlen(c.part))), c.part);
    // The ID read, then one set-up (followed by an upload where the code asks for one).
    std::vector<std::string> sent = rig.commands();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "S");
    EXPECT_EQ(sent[1], std::string("T") + catalogueRecord(index).parameterCode);
    EXPECT_EQ(rig.commandsStartingWith("T").size(), 1u);
  }
}

TEST(AutoSelectById, TheChipInTheSocketIsFound) {
  CatalogueRig rig("chip=MBM27C512");
  int index = autoSelectById(rig.kt, 0);
  ASSERT_GE(index, 0);
  EXPECT_STREQ(catalogueRecord(index).partName, "MBM27C512");
}

TEST(AutoSelectById, AnUnknownIdShowsTheIdBox) {
  CatalogueRig rig("id=7F1234");
  EXPECT_THROW(autoSelectById(rig.kt, 0), platform::InputExhausted);
  EXPECT_EQ(rig.text(5, 10, 27), "Can not setting by ID code.");
  EXPECT_EQ(rig.text(6, 10, 14), "Press any key.");
  EXPECT_EQ(rig.attr(4, 8), 0x30);
  EXPECT_EQ(rig.attr(7, 47), 0x30);
  EXPECT_EQ(rig.commands(), std::vector<std::string>{"S"});
}

TEST(AutoSelectById, EveryRefusedRecordShowsItsOwnBoxBeforeTheIdBox) {
  const int matches = recordsWithId(0x0089, 0x008C);
  ASSERT_GT(matches, 1);
  CatalogueRig rig("id=89008C,refuse=T");
  for (int i = 0; i < matches; ++i) rig.keys.key(keyCodeOf('x'));
  // One key per "Can not set up." box; the ID box then waits with nothing left to press.
  EXPECT_THROW(autoSelectById(rig.kt, 0), platform::InputExhausted);
  EXPECT_EQ(static_cast<int>(rig.commandsStartingWith("T").size()), matches);
  EXPECT_EQ(rig.text(5, 10, 27), "Can not setting by ID code.");
  EXPECT_STREQ(rig.kt.device.DeviceName, "");
}

TEST(AutoSelectById, TheBoxClosesWithOneKeyAndNothingIsSelected) {
  CatalogueRig rig("id=7F1234");
  rig.keys.key(keyCodeOf('x'));
  EXPECT_EQ(autoSelectById(rig.kt, 0), -1);
  for (int row = 4; row <= 7; ++row)
    EXPECT_EQ(rig.text(row, 8, 41), std::string(41, ' ')) << "row " << row;
  EXPECT_STREQ(rig.kt.device.DeviceName, "");
}

TEST(AutoSelectById, TheVariantPicksALaterRecordOfTheSamePart) {
  CatalogueRig rig("id=89008C");  // the two D27C256 records, "INTEL1" and "INTEL2"
  int index = autoSelectById(rig.kt, 1);
  ASSERT_GE(index, 0);
  EXPECT_STREQ(rig.kt.device.DeviceName, "D27C256");
  EXPECT_STREQ(rig.kt.device.AlgorithmLabel, "INTEL2      ");
}

TEST(SelectByName, FindsThePartInAnyCaseAndTakesItsVariant) {
  struct Case {
    const char* name;
    int variant;
    const char* label;
  };
  const Case cases[] = {
      {"d27c256", 0, "INTEL1      "},
      {"d27c256", 1, "INTEL2      "},
      // Five records on lies another part: the first record stays chosen.
      {"d27c256", 5, "INTEL1      "},
      {"AT29C1024", 2, "ATMEL3(F)   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.variant));
    CatalogueRig rig;
    EXPECT_EQ(selectByName(rig.kt, c.name, c.variant), 0);
    EXPECT_STRCASEEQ(rig.kt.device.DeviceName, c.name);
    EXPECT_STREQ(rig.kt.device.AlgorithmLabel, c.label);
  }
}

TEST(SelectByName, AnUnknownNameAndTheEndRecordAreNeverSelected) {
  for (const char* name : {"NOSUCHPART", "0000", ""}) {
    SCOPED_TRACE(name);
    CatalogueRig rig;
    EXPECT_EQ(selectByName(rig.kt, name, 0), -1);
    EXPECT_TRUE(rig.commands().empty());
    EXPECT_STREQ(rig.kt.device.DeviceName, "");
  }
}

TEST(SelectByName, ARefusedSetUpStillCountsAsFoundButSelectsNothing) {
  CatalogueRig rig("refuse=T");
  rig.keys.key(keyCodeOf('x'));
  EXPECT_EQ(selectByName(rig.kt, "D2716", 0), 0);
  EXPECT_STREQ(rig.kt.device.DeviceName, "");
  EXPECT_EQ(rig.commands(), std::vector<std::string>{"T11UJ000000000b00J000"});
}

TEST(SelectDefaultDevice, AppliesTheDefaultWhateverTheProgrammerSays) {
  for (const char* options : {"", "refuse=T"}) {
    SCOPED_TRACE(options);
    CatalogueRig rig(options);
    rig.keys.key(keyCodeOf('x'));
    selectDefaultDevice(rig.kt);
    EXPECT_EQ(rig.commands(), std::vector<std::string>{"T25QM03B403B4nb19J000"});
    EXPECT_STREQ(rig.kt.device.DeviceName, "HN27C256HG");
    EXPECT_EQ(rig.kt.device.DeviceEnd, 0x7FFF);
    EXPECT_EQ(rig.text(2, 68, 10), "HN27C256HG");
    EXPECT_EQ(rig.text(7, 68, 9), "0.2*n  ms");
  }
}

}  // namespace
}  // namespace kt7
