#include "catalogue/device_catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/parameter_code.h"

namespace kt7 {
namespace {

// The digit rule the program applies to code characters: "@" and below count from "0", the rest
// from "A" = 10, so lower-case letters give values above 15.
int digitValue(char c) {
  return c <= '@' ? c - '0' : c - 55;
}

std::string_view code(const DeviceRecord& r) {
  return r.parameterCode;
}
std::string_view line(const DeviceRecord& r) {
  return r.algorithmLine;
}
int typeCode(const DeviceRecord& r) {
  return digitValue(r.parameterCode[0]) * 16 + digitValue(r.parameterCode[1]);
}
int sectorCount(const DeviceRecord& r) {
  return digitValue(r.parameterCode[6]) * 16 + digitValue(r.parameterCode[7]);
}
std::uint32_t deviceSize(const DeviceRecord& r) {
  return 1024u << digitValue(r.parameterCode[1]);
}
bool isWordDevice(const DeviceRecord& r) {
  return r.parameterCode[13] == 'w';
}
// The program's own rule, held to the catalogue's rows of flash below.
bool isErasable(const DeviceRecord& r) {
  return isErasableCode(r.parameterCode);
}
bool offersProtection(const DeviceRecord& r) {
  return typeCode(r) >= 0xE8 && typeCode(r) <= 0xEA;
}
bool inRange(int i, int first, int last) {
  return i >= first && i <= last;
}

// The scan by part name: the first record of that name; it stops at a name beginning with "0".
int firstRecordNamed(std::string_view name) {
  for (int i = 0;; ++i) {
    const DeviceRecord& r = catalogueRecord(i);
    if (r.partName[0] == '0') return -1;
    if (name == r.partName) return i;
  }
}

// The scan by ID code, from record 0 up to the end record.
int firstRecordWithId(std::uint16_t maker, std::uint16_t device) {
  for (int i = 0;; ++i) {
    const DeviceRecord& r = catalogueRecord(i);
    if (isEndRecord(r)) return -1;
    if (r.makerId == maker && r.deviceId == device) return i;
  }
}

// Every ROM type line: its text, its first record, the size of its devices and the part name of
// every record of its group in catalogue order. A record inserted, lost or moved anywhere shifts
// the names of some group.
struct RomTypeCase {
  int entry;
  const char* text;
  int firstRecord;
  std::uint32_t sizeKiB;
  bool direct;
  std::vector<std::string_view> names;
};

// clang-format off
const RomTypeCase kRomTypes[] = {
    {1, "2716    :  Vpp = 25.0V", 0, 2, true, {"D2716"}},
    {2, "2732    :  Vpp = 25.0V", 1, 4, true, {"D2732"}},
    {3, "2732A   :  Vpp = 21.0V", 2, 4, true, {"D2732A"}},
    {4, "2764    :  Vpp = 21.0V", 3, 8, false, {"D2764", "MBM2764", "M5L2764K", "uPD2764", "2764"}},
    {5, "2764A   :  Vpp = 12.5V", 8, 8, false, {"D2764A", "D2764A", "Am27C64A", "M27C64A", "2764A"}},
    {6, "27128   :  Vpp = 21.0V", 13, 16, false, {"D27128", "MBM27128", "uPD27128", "TMM27128D", "27128"}},
    {7, "27128A  :  Vpp = 12.5V", 18, 16, false, {"D27128A", "D27128A", "Am27C128", "MBM27128A", "HN27128AG", "M5L27128A", "M27C128A", "MSM27128A", "TMM27128AD", "27128A"}},
    {8, "27256   :  Vpp = 21.0V", 28, 32, false, {"D27256", "MBM27C256", "uPD27256D", "TMM27256D", "27256"}},
    {9, "27256A  :  Vpp = 12.5V", 33, 32, false, {"D27C256", "D27C256", "Am27C256", "AT27C256R", "MBM27C256A", "MBM27C256A", "HN27C256G", "HN27C256HG", "MX27C256", "M5M27C256AK", "uPD27C256AD", "NM27C256", "NM27LC256", "MSM27256", "M27C256B", "TMS27C256", "TC57256AD", "TC57256AD", "27256A"}},
    {10, "27512   :  Vpp = 12.5V", 52, 64, false, {"D27512", "D27C512", "Am27C512", "AT27C512R", "MBM27C512", "MBM27C512", "HN27512G", "HN27C512AG", "MX27C512", "M5L27512K", "uPD27C512D", "NM27C512", "MSM27512", "M27C512", "TMS27C512", "TM27512AD", "TC57512AD", "27512"}},
    {11, "271000  :  MASK type (OE = 2pin)", 70, 128, false, {"D27C100", "MBM27C1000", "MBM27C1000A", "HN27C301AG", "MX27C1001", "M5M27C100K", "M27C1000", "uPD27C1000A", "TC571001D", "271000"}},
    {12, "271001  :  PROM type (OE = 24pin)", 80, 128, false, {"D27C010", "Am27C010", "AT27C010", "MBM27C1001", "MBM27C1001A", "HN27C101AG", "MX27C1000", "M5M27C101K", "uPD27C1001A", "NM27C010", "MSM27C101", "MSM27C101", "M27C1001", "TMS27C010A", "TC571000D", "271001"}},
    {13, "271024  :  WORD ROM  (40pin)   *ADP-A", 96, 128, false, {"D27C210", "Am27C1024", "AT27C1024", "MBM27C1024", "MBM27C1024A", "HN27C1024HG", "M5M27C102K", "uPD27C1024A", "NM27C210", "MSM271024", "M27C1024", "TMS27C210A", "TC57H1024D"}},
    {14, "271024  :  WORD ROM  (40pin)   *ADP-B", 109, 128, false, {"D27C210", "Am27C1024", "AT27C1024", "MBM27C1024", "MBM27C1024A", "HN27C1024HG", "M5M27C102K", "uPD27C1024A", "NM27C210", "MSM271024", "M27C1024", "TMS27C210A", "TC57H1024D"}},
    {15, "271028  :  WORD ROM  (28pin) or ESP28", 122, 128, true, {"MBM27C1028"}},
    {16, "272000  :  MASK type (OE = 2pin)", 123, 256, false, {"272000", "MBM27C2000", "272000"}},
    {17, "272001  :  PROM type (OE = 24pin)", 126, 256, false, {"D27C020", "Am27C020", "MBM27C2001", "M5M27C201K", "uPD27C2001", "MSM27C2000", "M27C2001", "TMS27C020", "272001"}},
    {18, "272048  :  WORD ROM  (40pin)   *ADP-A", 135, 256, false, {"D27C220", "Am27C2048", "MBM27C2748", "M5M27C202K"}},
    {19, "272048  :  WORD ROM  (40pin)   *ADP-B", 139, 256, false, {"D27C220", "Am27C2048", "MBM27C2748", "M5M27C202K"}},
    {20, "274000  :  MASK type (OE = 2pin)", 143, 512, false, {"274000", "MBM27C4000", "274000"}},
    {21, "274001  :  PROM type (OE = 24pin)", 146, 512, false, {"D27C040", "Am27C040", "AT27C040", "MBM27C4001", "HN27C4001G", "MX27C4000", "M5M27C401K", "uPD27C4001", "MSM27C401", "M27C4001", "TMS27C040", "TC574000D", "274001"}},
    {22, "274096  :  WORD ROM  (40pin)   *ADP-A", 159, 512, false, {"274096", "Am27C4096", "MBM27C4096", "HN27C4096G", "M5M27C402K", "uPD27C4096", "M27C4002", "TMS27C240", "TC574096D"}},
    {23, "274096  :  WORD ROM  (40pin)   *ADP-B", 168, 512, false, {"274096", "Am27C4096", "HN27C4096G", "M5M27C402K", "uPD27C4096", "M27C4002", "TMS27C240", "TC574096D"}},
    {24, "27C4200 :  WORD ROM  (40pin)   *ADP-A", 176, 512, false, {"TC574200D", "HN27C4000", "MX27C4100", "uPD27C4000", "MSM27C402CZ"}},
    {25, "278001  :  PROM type (OE = 24pin)", 181, 1024, false, {"AT27C080", "uPD27C8001", "M27C801", "278001"}},
    {26, "27C800  :  WORD ROM  (42pin)   *ADP-C", 185, 1024, false, {"uPD27C8000", "MSM27C802CZ", "M27C800", "TC578200D"}},
    {27, "27C160  :  WORD ROM  (42pin)   *ADP-C", 189, 2048, false, {"MSM27C1602C", "M27C160", "TC5716200D"}},
    {28, "27C320  :  WORD ROM  (SOP44)   *ADP-C", 192, 4096, false, {"MSM27C3202C", "M27C322"}},
    {29, "58C65   :  EEPROM", 194, 8, true, {"HN58C65"}},
    {30, "58C256  :  EEPROM", 195, 32, true, {"HN58C256"}},
    {31, "58C1001 :  EEPROM", 196, 128, false, {"HN58C1001", "HN58C1001", "HN58C1001"}},
    {32, "26C512  :  Flash Memory  Vpp = 12.75V", 199, 64, false, {"MX26C512A"}},
    {33, "26C1001 :  Flash Memory  Vpp = 12.75V", 200, 128, false, {"MX26C1001A"}},
    {34, "27SF010 :  Flash Memory  Vpp = 12.0V", 201, 128, false, {"27SF010"}},
    {35, "28F256  :  Flash Memory  Vpp = 12.0V", 202, 32, false, {"P28F256", "Am28F256", "M28F256A", "TC58257A", "TC58257A-LV"}},
    {36, "28F512  :  Flash Memory  Vpp = 12.0V", 207, 64, false, {"P28F512", "Am28F512", "M28F512"}},
    {37, "28F010  :  Flash Memory  Vpp = 12.0V", 210, 128, false, {"P28F010", "Am28F010", "HN28F101", "M5M28F101", "MX28F1000P", "M28F101"}},
    {38, "28F102  :  WORD Flash Vpp=12.0V   *ADP-A", 216, 128, false, {"M5M28F102A", "M28F102"}},
    {39, "28F102  :  WORD Flash Vpp=12.0V   *ADP-B", 218, 128, false, {"M5M28F102A", "M28F102"}},
    {40, "28F020  :  Flash Memory Vpp=12.0V", 220, 256, false, {"P28F020", "Am28F020"}},
    {41, "28F002BC:  Flash Memory Vpp=12.0V  *ADP-E", 222, 256, false, {"28F002BC-T"}},
    {42, "28SF040 :  Flash Memory (A18 = 1pin)", 223, 512, true, {"28SF040"}},
    {43, "29C256  :  Flash Memory", 224, 32, false, {"AT29C256", "AT29C256", "AT29C256"}},
    {44, "29C512  :  Flash Memory", 227, 64, false, {"AT29C512", "AT29C512", "AT29C512", "29EE512", "29EE512", "29EE512"}},
    {45, "29C010  :  Flash Memory", 233, 128, false, {"AT29C010", "AT29C010", "AT29C010", "29EE010", "29EE010", "29EE010", "29EE011", "29EE011", "29EE011", "AM29F010"}},
    {46, "29C020  :  Flash Memory", 243, 256, false, {"AT29C020", "AT29C020", "AT29C020", "AT49F020", "29EE020", "29EE020", "29EE020", "W29C020", "W29C020", "W29C020", "M29F002T", "M29F002T", "AM29F002BT", "AM29F002BB", "MBM29F002T", "MBM29F002B"}},
    {47, "29C040  :  Flash Memory (A18 = 1pin)", 259, 512, false, {"AT29C040", "AT29C040", "AT29C040", "AT29C040A", "AT29C040A", "AT29C040A", "AM29F040", "AT49F040", "MBM29F040", "MX29F040"}},
    {48, "29F080  :  Flash Memory            *ADP-D", 269, 1024, false, {"MBM29F080"}},
    {49, "29F016  :  Flash Memory            *ADP-D", 270, 2048, false, {"MBM29F016"}},
    {50, "29F033  :  Flash Memory            *ADP-D", 271, 4096, false, {"MBM29F033"}},
    {51, "28F200  :  WORD Flash  Vpp=12.0V   *ADP-C", 272, 256, false, {"28F200BX-T", "28F200BX-B", "28F200BX-T", "28F200BX-B"}},
    {52, "28F400  :  WORD Flash  Vpp=12.0V   *ADP-C", 276, 512, false, {"28F400BX-T", "28F400BX-B", "28F400BX-T", "28F400BX-B"}},
    {53, "28F400B3:  WORD Flash  Vcc = 3.0V  *ADP-F", 280, 512, false, {"28F400B3-T", "28F400B3-B"}},
    {54, "28F800  :  WORD Flash  Vpp=12.0V   *ADP-C", 282, 1024, false, {"28F800B5-T", "28F800B5-B"}},
    {55, "28F800B3:  WORD Flash  Vcc = 3.0V  *ADP-F", 284, 1024, false, {"28F800B3-T", "28F800B3-B"}},
    {56, "28F160B3:  WORD Flash  Vcc = 3.0V  *ADP-F", 286, 2048, false, {"28F160B3-T", "28F160B3-B"}},
    {57, "28F320B3:  WORD Flash  Vcc = 3.0V  *ADP-F", 288, 4096, false, {"28F320B3-T", "28F320B3-B"}},
    {58, "29F102  :  WORD Flash              *ADP-C", 290, 128, false, {"M29F102", "AT29C1024", "AT29C1024", "AT29C1024", "AT29LV1024", "AT29LV1024", "AT29LV1024", "AT49F1025"}},
    {59, "29F200  :  WORD Flash              *ADP-C", 298, 256, false, {"MBM29F200T", "MBM29F200B"}},
    {60, "29LV200 :  WORD Flash  Vcc = 3.0V  *ADP-F", 300, 256, false, {"MBM29LV200T", "MBM29LV200B"}},
    {61, "29F400  :  WORD Flash              *ADP-C", 302, 512, false, {"MBM29F400T", "MBM29F400B", "TC58F400", "TC58F401"}},
    {62, "29LV400 :  WORD Flash  Vcc = 3.0V  *ADP-F", 306, 512, false, {"MBM29LV400T", "MBM29LV400B"}},
    {63, "29DL400 :  WORD Flash  Vcc = 3.0V  *ADP-F", 308, 512, false, {"MBM29DL400T", "MBM29DL400B"}},
    {64, "29F800  :  WORD Flash              *ADP-C", 310, 1024, false, {"MBM29F800T", "MBM29F800B"}},
    {65, "29LV800 :  WORD Flash  Vcc = 3.0V  *ADP-F", 312, 1024, false, {"MBM29LV800T", "MBM29LV800B"}},
    {66, "29DL800 :  WORD Flash  Vcc = 3.0V  *ADP-F", 314, 1024, false, {"MBM29DL800T", "MBM29DL800B"}},
    {67, "29LV160 :  WORD Flash  Vcc = 3.0V  *ADP-F", 316, 2048, false, {"MBM29LV160T", "MBM29LV160B"}},
    {68, "29DL161 :  WORD Flash  Vcc = 3.0V  *ADP-F", 318, 2048, false, {"MBM29DL161T", "MBM29DL161B"}},
    {69, "29DL321 :  WORD Flash  Vcc = 3.0V  *ADP-F", 320, 4096, false, {"MBM29DL321T", "MBM29DL321B"}},
};
// clang-format on

TEST(RomTypeList, EntryZeroStartsAutoSelectionAndOwnsNoRecords) {
  const RomTypeEntry& e = romTypeEntry(0);
  EXPECT_EQ(std::string(e.text), std::string("Auto Selection by ID code.").append(21, ' '));
  EXPECT_EQ(e.firstRecord, -1);
  EXPECT_EQ(e.count, 0);
  EXPECT_FALSE(e.direct);
}

TEST(RomTypeList, EveryLineHasItsTextPaddedTo47Characters) {
  ASSERT_EQ(std::size(kRomTypes), 69u);
  for (const RomTypeCase& c : kRomTypes) {
    SCOPED_TRACE(c.entry);
    std::string padded(c.text);
    padded.resize(47, ' ');
    EXPECT_EQ(std::string(romTypeEntry(c.entry).text), padded);
  }
}

TEST(RomTypeList, GroupsFollowOneAnotherFromRecordZeroUpTo322) {
  int next = 0;
  for (int entry = 1; entry < kRomTypeCount; ++entry) {
    const RomTypeEntry& e = romTypeEntry(entry);
    SCOPED_TRACE(entry);
    EXPECT_EQ(e.firstRecord, next);
    EXPECT_GE(e.count, 1);
    next = e.firstRecord + e.count;
  }
  EXPECT_EQ(next, 322);
}

TEST(RomTypeList, EveryGroupHoldsItsPartNamesInOrder) {
  for (const RomTypeCase& c : kRomTypes) {
    SCOPED_TRACE(c.text);
    const RomTypeEntry& e = romTypeEntry(c.entry);
    EXPECT_EQ(e.firstRecord, c.firstRecord);
    ASSERT_EQ(e.count, static_cast<int>(c.names.size()));
    for (int j = 0; j < e.count; ++j) {
      EXPECT_EQ(catalogueRecord(e.firstRecord + j).partName, c.names[j])
          << "record " << e.firstRecord + j;
      EXPECT_EQ(romTypeOfRecord(e.firstRecord + j), c.entry);
    }
  }
}

TEST(RomTypeList, OnlyTheSevenSingleRecordLinesAreDirect) {
  for (const RomTypeCase& c : kRomTypes) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(romTypeEntry(c.entry).direct, c.direct);
    if (c.direct) {
      EXPECT_EQ(romTypeEntry(c.entry).count, 1);
    }
  }
  // Groups of one record that still open the algorithm list.
  for (int entry : {32, 33, 34, 41, 48, 49, 50}) {
    EXPECT_EQ(romTypeEntry(entry).count, 1) << entry;
    EXPECT_FALSE(romTypeEntry(entry).direct) << entry;
  }
}

TEST(RomTypeList, AllRecordsOfALineHoldDevicesOfItsSize) {
  for (const RomTypeCase& c : kRomTypes) {
    SCOPED_TRACE(c.text);
    const RomTypeEntry& e = romTypeEntry(c.entry);
    for (int i = e.firstRecord; i < e.firstRecord + e.count; ++i) {
      EXPECT_EQ(deviceSize(catalogueRecord(i)), c.sizeKiB * 1024) << "record " << i;
    }
  }
}

TEST(RomTypeList, OutOfRangeLinesAndRecordsAreHarmless) {
  EXPECT_EQ(&romTypeEntry(-1), &romTypeEntry(0));
  EXPECT_EQ(&romTypeEntry(kRomTypeCount), &romTypeEntry(0));
  EXPECT_EQ(romTypeOfRecord(-1), -1);
  EXPECT_EQ(romTypeOfRecord(322), -1);
  EXPECT_EQ(romTypeOfRecord(kEndRecord), -1);
  EXPECT_EQ(&catalogueRecord(-1), &catalogueRecord(kEndRecord));
  EXPECT_EQ(&catalogueRecord(kCatalogueSize), &catalogueRecord(kEndRecord));
}

TEST(DeviceCatalogue, RecordsOutsideTheListFollowTheGroups) {
  const std::vector<std::string_view> outside = {
      "D27C256",     "D27256A",     "TC57H256D",   "TM27512AD",   "M5M27C512AK", "MBM29DL162T",
      "MBM29DL162B", "MBM29DL163T", "MBM29DL163B", "MBM29DL164T", "MBM29DL164B", "MBM29DL322T",
      "MBM29DL322B", "MBM29DL323T", "MBM29DL323B", "MBM29DL324T", "MBM29DL324B"};
  for (int j = 0; j < static_cast<int>(outside.size()); ++j) {
    SCOPED_TRACE(322 + j);
    EXPECT_EQ(catalogueRecord(322 + j).partName, outside[j]);
    EXPECT_EQ(romTypeOfRecord(322 + j), -1);
    EXPECT_FALSE(isEndRecord(catalogueRecord(322 + j)));
  }
  EXPECT_EQ(322 + static_cast<int>(outside.size()), kEndRecord);
}

TEST(DeviceCatalogue, TheEndRecordIsTheOnlyOneThatStopsTheScans) {
  ASSERT_EQ(kCatalogueSize, 340);
  const DeviceRecord& end = catalogueRecord(kEndRecord);
  EXPECT_TRUE(isEndRecord(end));
  EXPECT_EQ(end.deviceId, 0x0000);
  EXPECT_STREQ(end.partName, "0000");
  EXPECT_STREQ(end.algorithmLine, "INTEL       : 12.75  6.25  0.1   -----   25 ");
  EXPECT_STREQ(end.parameterCode, "1CRN01C900000w19J000");
  for (int i = 0; i < kEndRecord; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(isEndRecord(catalogueRecord(i)));
    EXPECT_NE(catalogueRecord(i).makerId, 0xFFFF);
    EXPECT_NE(catalogueRecord(i).partName[0], '0');  // the scan by name would stop early
  }
  EXPECT_EQ(firstRecordNamed("0000"), -1);
  EXPECT_EQ(firstRecordWithId(0xFFFF, 0x0000), -1);
}

struct FullRecord {
  int index;
  std::uint16_t makerId;
  std::uint16_t deviceId;
  const char* partName;
  const char* algorithmLine;
  const char* parameterCode;
};

// clang-format off
const FullRecord kFullRecords[] = {
    {0, 0x0089, 0x0000, "D2716", "INTEL       : 25.0   5.0   50.0  -----    1 ", "11UJ000000000b00J000"},
    {7, 0x0089, 0x0000, "2764", "Emulator    : 21.0   5.0   0.1   -----   15 ", "13QJ01C900000b0FJ00E"},
    {40, 0x0007, 0x0031, "HN27C256HG", "HITACHI2    : 12.5   6.0   0.2   0.2*n   25 ", "25QM03B403B4nb19J000"},
    {57, 0x0004, 0x01E3, "MBM27C512", "FUJITSU2    : 12.5   6.0   0.5   -----   25 ", "16QM097700000b19J000"},
    {96, 0x0089, 0x11EE, "D27C210", "INTEL       : 12.75  6.25  0.1   -----   25 ", "47RN01C900000w19J001"},
    {109, 0x0089, 0x11EE, "D27C210", "INTEL       : 12.75  6.25  0.1   -----   25 ", "47RN01C900000w19J000"},
    {161, 0x0004, 0x0075, "MBM27C4096", "FUJITSU     : 12.5   6.00  0.1   -----   50 ", "49QM01C900000w32J001F"},
    {193, 0x0020, 0x0034, "M27C322", "SGS-THOMSON  : 12.0   6.25  0.05  -----   25 ", "6CPN00DF00000w19J000&"},
    {196, 0x0007, 0x0000, "HN58C1001", "HITACH(E)PE : ----   5.0   ----  -----    0 ", "87JJ000000800b19J00eh"},
    {199, 0x00C2, 0x00D1, "MX26C512A", "MACRONIX    : 12.75  6.25  0.1   -----   25 ", "16RN01C900001b19J00@&"},
    {201, 0x00BF, 0x00A5, "27SF010", "SST         : 12.0   5.0   0.02  -----   25 ", "17PJ005b00000b19J00@0"},
    {222, 0x0089, 0x007C, "28F002BC-T", "INTEL(F)    : 12.0   5.0   ----  -----   25 ", "C8PJ00000000eb19J00t"},
    {254, 0x0020, 0x00B0, "M29F002T", "SGS-THOM(F) : ----   5.0   ----  -----    0 ", "B8JJ000000800b19J00F&"},
    {267, 0x0004, 0x00A4, "MBM29F040", "FUJITSU(F)  : ----   5.0   ----  -----    0 ", "B9JJ000001000b19J00F"},
    {269, 0x0004, 0x00D5, "MBM29F080", "FUJITSU(F)  : ----   5.0   ----  -----    0 ", "BAJJJ0100100eb19J00F"},
    {298, 0x0004, 0x0051, "MBM29F200T", "FUJITSU(F)  : ----   5.0   ----  -----    0 ", "E8JJ000701000w19J000"},
    {302, 0x0004, 0x0051, "MBM29F400T", "FUJITSU(F)  : ----   5.0   ----  -----    0 ", "E9JJ000b01000w19J000"},
    {339, 0xFFFF, 0x0000, "0000", "INTEL       : 12.75  6.25  0.1   -----   25 ", "1CRN01C900000w19J000"},
};
// clang-format on

TEST(DeviceCatalogue, RecordsGivenInFullAreExact) {
  for (const FullRecord& c : kFullRecords) {
    SCOPED_TRACE(c.index);
    const DeviceRecord& r = catalogueRecord(c.index);
    EXPECT_EQ(r.makerId, c.makerId);
    EXPECT_EQ(r.deviceId, c.deviceId);
    EXPECT_STREQ(r.partName, c.partName);
    EXPECT_STREQ(r.algorithmLine, c.algorithmLine);
    EXPECT_STREQ(r.parameterCode, c.parameterCode);
  }
  // The 4 MiB byte flash whose code the size and sector examples use.
  EXPECT_STREQ(catalogueRecord(271).partName, "MBM29F033");
  EXPECT_STREQ(catalogueRecord(271).parameterCode, "BCJJJ0400100eb19J00F");
}

TEST(DeviceCatalogue, DefaultDeviceIsASeparateCopyOfRecord40) {
  const DeviceRecord& d = defaultDevice();
  const DeviceRecord& r = catalogueRecord(40);
  EXPECT_NE(&d, &r);
  EXPECT_EQ(d.makerId, r.makerId);
  EXPECT_EQ(d.deviceId, r.deviceId);
  EXPECT_STREQ(d.partName, "HN27C256HG");
  EXPECT_STREQ(d.algorithmLine, r.algorithmLine);
  EXPECT_STREQ(d.parameterCode, "25QM03B403B4nb19J000");
  EXPECT_STREQ(d.parameterCode, r.parameterCode);
}

// Size and width of the first record of a part name, as the set-up reads them from the code.
struct SizeCase {
  const char* part;
  std::uint32_t size;
  bool word;
};

const SizeCase kSizes[] = {
    {"D2716", 0x800, false},         {"D2732A", 0x1000, false},
    {"D2764", 0x2000, false},        {"D27128A", 0x4000, false},
    {"HN27C256HG", 0x8000, false},   {"MBM27C512", 0x10000, false},
    {"D27C010", 0x20000, false},     {"D27C210", 0x20000, true},
    {"MBM27C1028", 0x20000, true},   {"D27C220", 0x40000, true},
    {"D27C040", 0x80000, false},     {"MBM27C4096", 0x80000, true},
    {"AT27C080", 0x100000, false},   {"M27C800", 0x100000, true},
    {"M27C160", 0x200000, true},     {"M27C322", 0x400000, true},
    {"MSM27C3202C", 0x400000, true}, {"HN58C65", 0x2000, false},
    {"HN58C1001", 0x20000, false},   {"MX26C512A", 0x10000, false},
    {"27SF010", 0x20000, false},     {"P28F256", 0x8000, false},
    {"M5M28F102A", 0x20000, true},   {"28F002BC-T", 0x40000, false},
    {"28SF040", 0x80000, false},     {"AT29C256", 0x8000, false},
    {"AM29F002BT", 0x40000, false},  {"MBM29F040", 0x80000, false},
    {"MBM29F080", 0x100000, false},  {"MBM29F016", 0x200000, false},
    {"MBM29F033", 0x400000, false},  {"28F200BX-T", 0x40000, true},
    {"28F320B3-B", 0x400000, true},  {"AT29C1024", 0x20000, true},
    {"MBM29F200T", 0x40000, true},   {"MBM29F400T", 0x80000, true},
    {"MBM29F800B", 0x100000, true},  {"MBM29LV160T", 0x200000, true},
    {"MBM29DL324B", 0x400000, true}, {"TC57H256D", 0x8000, false},
};

TEST(DeviceCatalogue, SizesAndWidthsByPartNumber) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.part);
    int i = firstRecordNamed(c.part);
    ASSERT_GE(i, 0);
    EXPECT_EQ(deviceSize(catalogueRecord(i)), c.size);
    EXPECT_EQ(isWordDevice(catalogueRecord(i)), c.word);
  }
}

TEST(DeviceCatalogue, WordLetterMarksExactlyTheWordLinesAndTheWordPartsOutside) {
  const std::set<int> wordLines = {13, 14, 15, 18, 19, 22, 23, 24, 26, 27, 28, 38, 39, 51, 52, 53,
                                   54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69};
  for (int i = 0; i < kEndRecord; ++i) {
    SCOPED_TRACE(i);
    const DeviceRecord& r = catalogueRecord(i);
    bool expected = i < 322 ? wordLines.count(romTypeOfRecord(i)) == 1 : inRange(i, 327, 338);
    EXPECT_EQ(isWordDevice(r), expected);
    EXPECT_TRUE(r.parameterCode[13] == 'w' || r.parameterCode[13] == 'b');
  }
}

// A taken field of the algorithm line: a number, or dashes where the algorithm has none.
bool isVolts(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  if (field.empty()) return false;
  std::string text(field);
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && text[0] != ' ';
}

bool isDashes(std::string_view field, std::size_t n) {
  return field.substr(0, n) == std::string(n, '-') &&
         field.find_first_not_of(' ', n) == std::string_view::npos;
}

TEST(DeviceCatalogue, AlgorithmLinesKeepTheirFieldsAtFixedColumns) {
  for (int i = 0; i < kCatalogueSize; ++i) {
    SCOPED_TRACE(i);
    std::string_view l = line(catalogueRecord(i));
    const bool wide = i == 192 || i == 193;  // one extra space before the colon
    const std::size_t s = wide ? 1 : 0;
    ASSERT_EQ(l.size(), 44 + s);
    EXPECT_EQ(l.substr(12 + s, 2), ": ");
    EXPECT_NE(l[0], ' ');
    EXPECT_EQ(l.substr(19 + s, 2), "  ");
    EXPECT_EQ(l[26 + s], ' ');
    EXPECT_EQ(l[32 + s], ' ');
    EXPECT_EQ(l.back(), ' ');
    std::string_view vpp = l.substr(14 + s, 5), vcc = l.substr(21 + s, 5),
                     pulse = l.substr(27 + s, 5);
    std::string_view add = l.substr(33 + s, 6), retry = l.substr(39 + s, 4);
    EXPECT_TRUE(isVolts(vpp) || isDashes(vpp, 4)) << vpp;
    EXPECT_TRUE(isVolts(vcc)) << vcc;
    EXPECT_TRUE(isVolts(pulse) || isDashes(pulse, 4)) << pulse;
    EXPECT_TRUE(isDashes(add, 5) || add.find("*n") != std::string_view::npos) << add;
    EXPECT_EQ(retry.find_first_not_of(' '), retry.find_first_of("0123456789")) << retry;
    EXPECT_EQ(retry.find_last_not_of("0123456789"), retry.find_first_of("0123456789") - 1) << retry;
  }
}

// The records whose code carries a 21st character, and that character.
struct ExtraCharRange {
  int first;
  int last;
  char extra;
};

const ExtraCharRange kExtraChars[] = {
    {161, 161, 'F'}, {193, 193, '&'}, {196, 198, 'h'}, {199, 199, '&'}, {200, 200, '1'},
    {201, 201, '0'}, {216, 216, 'm'}, {218, 218, 'm'}, {254, 258, '&'}, {291, 296, '&'},
};

TEST(DeviceCatalogue, CodesHave20CharactersAnd21OnlyWhereListed) {
  for (int i = 0; i < kCatalogueSize; ++i) {
    SCOPED_TRACE(i);
    std::string_view c = code(catalogueRecord(i));
    char expected = 0;
    for (const ExtraCharRange& x : kExtraChars) {
      if (inRange(i, x.first, x.last)) expected = x.extra;
    }
    if (expected) {
      ASSERT_EQ(c.size(), 21u);
      EXPECT_EQ(c[20], expected);
    } else {
      EXPECT_EQ(c.size(), 20u);
    }
  }
}

TEST(DeviceCatalogue, CodePositionsTheProgramReadsAreWellFormed) {
  const std::set<int> lowerCaseSectors = {201, 302, 303, 304, 305};
  for (int i = 0; i < kCatalogueSize; ++i) {
    SCOPED_TRACE(i);
    std::string_view c = code(catalogueRecord(i));
    for (int p : {0, 1}) EXPECT_TRUE(std::isdigit(c[p]) || std::isupper(c[p])) << c;
    const bool lower = std::islower(static_cast<unsigned char>(c[7])) != 0;
    EXPECT_EQ(lower, lowerCaseSectors.count(i) == 1) << c;
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c[6]))) << c;
    for (int p : {16, 17, 18}) EXPECT_TRUE(c[p] == '0' || (c[p] >= 'H' && c[p] <= 'U')) << c;
  }
  // The lower-case sector digit counts as 43 in the conversion.
  EXPECT_EQ(sectorCount(catalogueRecord(firstRecordNamed("MBM29F400T"))), 43);
  EXPECT_EQ(sectorCount(catalogueRecord(firstRecordNamed("TC58F401"))), 43);
  EXPECT_EQ(sectorCount(catalogueRecord(firstRecordNamed("27SF010"))), 123);
  EXPECT_EQ(sectorCount(catalogueRecord(firstRecordNamed("MBM29F080"))), 16);
  EXPECT_EQ(sectorCount(catalogueRecord(firstRecordNamed("MBM29F033"))), 64);
}

TEST(DeviceCatalogue, EraseIsOfferedForTheFlashRecordsOnly) {
  // Everything from the 12 V flash in EPROM pinout on is flash; EPROMs and EEPROMs are not erased.
  for (int i = 0; i < kCatalogueSize; ++i) {
    SCOPED_TRACE(i);
    const DeviceRecord& r = catalogueRecord(i);
    EXPECT_EQ(isErasable(r), inRange(i, 199, 321) || inRange(i, 327, 338)) << r.parameterCode;
    const bool flag = r.parameterCode[19] == '@';
    EXPECT_EQ(flag, inRange(i, 199, 201)) << r.parameterCode;
    if (flag) {
      EXPECT_LT(typeCode(r), 0xA0);
    }
  }
}

TEST(DeviceCatalogue, SectorProtectionOnlyForTheE8ToEAWordFlash) {
  for (int i = 0; i < kCatalogueSize; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(offersProtection(catalogueRecord(i)), inRange(i, 298, 315));
  }
  struct {
    const char* part;
    int type;
    bool protect;
  } cases[] = {
      {"MBM29F200T", 0xE8, true},   {"MBM29LV200B", 0xE8, true},  {"MBM29F400T", 0xE9, true},
      {"TC58F400", 0xE9, true},     {"MBM29F800T", 0xEA, true},   {"MBM29DL800B", 0xEA, true},
      {"MBM29LV160T", 0xEB, false}, {"MBM29DL324T", 0xEC, false}, {"AT29C1024", 0xE7, false},
      {"28F400BX-T", 0xD9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    const DeviceRecord& r = catalogueRecord(firstRecordNamed(c.part));
    EXPECT_EQ(typeCode(r), c.type);
    EXPECT_EQ(offersProtection(r), c.protect);
  }
}

TEST(DeviceCatalogue, TypeCodesTheOperationFlowsTest) {
  // Sector erase needs 0xBA..0xEF; the whole-chip half bars 0xB5..0xB9.
  struct {
    const char* part;
    int type;
  } cases[] = {
      {"D2716", 0x11},      {"2764", 0x13},       {"M29F002T", 0xB8},  {"AT29C256", 0xB5},
      {"AT29C040", 0xB9},   {"MBM29F080", 0xBA},  {"MBM29F016", 0xBB}, {"MBM29F033", 0xBC},
      {"28F002BC-T", 0xC8}, {"MBM29F400T", 0xE9}, {"HN58C1001", 0x87}, {"P28F010", 0xA7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(typeCode(catalogueRecord(firstRecordNamed(c.part))), c.type);
  }
  for (int i = 0; i < kCatalogueSize; ++i) {
    const int t = typeCode(catalogueRecord(i));
    EXPECT_EQ(t >= 0xBA && t <= 0xBF, inRange(i, 269, 271)) << i;
  }
}

// Normalised ID codes and the record the scan by ID finds first.
struct IdCase {
  const char* reply;  // the ID reply after its first character
  std::uint16_t maker;
  std::uint16_t device;
  int index;  // -1: any record, found by part name below
  const char* part;
};

const IdCase kIds[] = {
    {"0400A4", 0x04, 0x00A4, 267, "MBM29F040"},  {"0401E3", 0x04, 0x01E3, 57, "MBM27C512"},
    {"8911EE", 0x89, 0x11EE, 96, "D27C210"},     {"892274", 0x89, 0x2274, 272, "28F200BX-T"},
    {"890070", 0x89, 0x0070, -1, "28F400BX-T"},  {"015AB0", 0x01, 0x00B0, 255, "AM29F002BT"},
    {"0101B0", 0x01, 0x00B0, 255, "AM29F002BT"}, {"010134", 0x01, 0x0034, 256, "AM29F002BB"},
    {"0401B0", 0x04, 0x00B0, 257, "MBM29F002T"}, {"040134", 0x04, 0x0034, 258, "MBM29F002B"},
    {"0400B0", 0x04, 0x00B0, 257, "MBM29F002T"}, {"0401a4", 0x04, 0x00A4, 267, "MBM29F040"},
    {"040051", 0x04, 0x0051, 298, "MBM29F200T"}, {"070031", 0x07, 0x0031, 40, "HN27C256HG"},
    {"89008C", 0x89, 0x008C, 33, "D27C256"},     {"89008D", 0x89, 0x008D, 322, "D27C256"},
};

TEST(DeviceCatalogue, IdCodesFindTheirRecordFirst) {
  for (const IdCase& c : kIds) {
    SCOPED_TRACE(c.reply);
    int i = firstRecordWithId(c.maker, c.device);
    ASSERT_GE(i, 0);
    if (c.index >= 0) {
      EXPECT_EQ(i, c.index);
    }
    EXPECT_STREQ(catalogueRecord(i).partName, c.part);
  }
  EXPECT_EQ(std::string_view(catalogueRecord(57).algorithmLine).substr(0, 12), "FUJITSU2    ");
  EXPECT_EQ(firstRecordWithId(0x89, 0x11EE), romTypeEntry(13).firstRecord);  // the *ADP-A line
  EXPECT_EQ(firstRecordWithId(0x5A, 0x005A), -1);
}

TEST(DeviceCatalogue, EverySixteenBitDeviceCodeIsOneTheIdMatchKeeps) {
  // Other replies are matched on their low byte, so such a record could never be found by ID.
  for (int i = 0; i < kEndRecord; ++i) {
    const DeviceRecord& r = catalogueRecord(i);
    const int high = r.deviceId >> 8, low = r.deviceId & 0xFF;
    if (high == 0) continue;
    SCOPED_TRACE(r.partName);
    const bool fujitsu =
        r.makerId == 0x04 && high == 0x01 && low != 0xA4 && low != 0xB0 && low != 0x34;
    const bool intel = r.makerId == 0x89 && (high == 0x11 || high == 0x22);
    EXPECT_TRUE(fujitsu || intel) << i;
  }
}

TEST(DeviceCatalogue, UploadSelectorsOfTheAmpersandRecords) {
  struct Selector {
    int type;
    std::set<std::string_view> parts;
  };
  const Selector selectors[] = {
      {0xE7, {"AT29C1024", "AT29LV1024"}},
      {0x16, {"MX26C512A"}},
      {0x6C, {"M27C322"}},
      {0xB8, {"M29F002T", "AM29F002BT", "AM29F002BB", "MBM29F002T", "MBM29F002B"}},
  };
  std::set<std::string_view> served;
  int count = 0;
  for (int i = 0; i < kCatalogueSize; ++i) {
    const DeviceRecord& r = catalogueRecord(i);
    if (code(r).size() < 21 || r.parameterCode[20] != '&') continue;
    SCOPED_TRACE(i);
    ++count;
    bool known = false;
    for (const Selector& s : selectors) {
      if (typeCode(r) == s.type) {
        known = true;
        EXPECT_EQ(s.parts.count(r.partName), 1u) << r.partName;
      }
    }
    EXPECT_TRUE(known) << r.parameterCode;
    served.insert(r.partName);
  }
  EXPECT_EQ(count, 13);
  for (const Selector& s : selectors) {
    for (std::string_view part : s.parts) EXPECT_EQ(served.count(part), 1u) << part;
  }
}

TEST(DeviceCatalogue, AlgorithmVariantsOfOnePartSitSideBySide) {
  // The variant number of a name selection counts records of the same name from the first one.
  const int first = firstRecordNamed("D27C256");
  ASSERT_EQ(first, 33);
  EXPECT_EQ(std::string_view(catalogueRecord(first).algorithmLine).substr(0, 12), "INTEL1      ");
  EXPECT_EQ(std::string_view(catalogueRecord(first + 1).algorithmLine).substr(0, 12),
            "INTEL2      ");
  EXPECT_STREQ(catalogueRecord(first + 1).partName, "D27C256");
  EXPECT_STRNE(catalogueRecord(first + 5).partName, "D27C256");
}

}  // namespace
}  // namespace kt7
