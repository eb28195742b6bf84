// F1: the load dialog and its file chooser, from the main menu, the editor and batch mode.
#include "files/file_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/dialog_session.h"
#include "files/directory_search.h"

namespace kt7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One Intel HEX data byte at `address` (below 0x100), and the end record.
std::string hexByte(int address, int value) {
  char text[64];
  int sum = (1 + address + value) & 0xFF;
  std::snprintf(text, sizeof text, ":0100%02X00%02X%02X\n:00000001FF\n", address, value,
                (0x100 - sum) & 0xFF);
  return text;
}

// Enter on an empty name lists "*.*" of the current directory: "." and ".." as directories, the
// spill and move files and the program's own file left out, seven entries in three rows of a
// five-row box; Right from the last entry rests on an empty cell, where Enter does nothing.
TEST(LoadDialog, EmptyNameListsEverythingInASmallBox) {
  DialogSession s;
  for (const char* name : {"A.BIN", "B.HEX", "C.S", "D.MOT", "$TMP2", ".hidden"}) s.dir.make(name);
  s.dir.make(runningProgramName());
  s.dir.make("E.BIN", "hello");
  Look list, emptyCell, offset, loaded;
  Bytes bytes;
  s.key(kKeyF1).key(kKeyEnter).look(list);
  s.key(kKeyDown, 2).key(kKeyRight).key(kKeyEnter).look(emptyCell);
  s.key(kKeyLeft).key(kKeyEnter).look(offset).acceptOffset().look(loaded).bytes(bytes, 0, 6);
  s.run();

  EXPECT_EQ(list.text(4, 4, 13), " Select file.");
  EXPECT_EQ(list.text(5, 4, 47), "<.           >  <..          >  A.BIN          ");
  EXPECT_EQ(list.text(6, 4, 47), "B.HEX           C.S             D.MOT          ");
  EXPECT_EQ(list.text(7, 4, 47), "E.BIN" + std::string(42, ' '));
  // The frame: rows 4 to 8, columns 2 to 51; the first cell highlighted.
  EXPECT_EQ(list.attr(4, 2), 0x30);
  EXPECT_EQ(list.attr(8, 51), 0x30);
  EXPECT_EQ(list.attr(7, 2), 0x30);
  EXPECT_EQ(list.attr(9, 2), 0x07);
  EXPECT_TRUE(list.attrsAre(5, 4, 14, 0x70));
  EXPECT_TRUE(list.attrsAre(5, 18, 34 - 2, 0x07));

  // Enter on the empty cell changed nothing: the box stays, the cursor on that cell.
  EXPECT_EQ(emptyCell.text(4, 4, 13), " Select file.");
  EXPECT_TRUE(emptyCell.attrsAre(7, 20, 14, 0x70));
  EXPECT_TRUE(emptyCell.attrsAre(7, 4, 14, 0x07));

  EXPECT_EQ(offset.text(3, 20, 20), s.dir.path() + "/E.BIN");
  EXPECT_EQ(offset.text(5, 2, 21), " Load offset = 000000");
  EXPECT_EQ(loaded.text(12, 68, 5), "E.BIN");
  EXPECT_EQ(loaded.text(13, 70, 7), "000000-");
  EXPECT_EQ(loaded.text(14, 73, 6), "000004");
  EXPECT_EQ(bytes, (Bytes{'h', 'e', 'l', 'l', 'o', 0xFF}));
  EXPECT_EQ(loaded.cwd, s.dir.path());
}

// A name that matches one file loads it without a list; a name without wildcards is the file of
// exactly that name when there is one, else the first that differs only in case.
TEST(LoadDialog, OneMatchLoadsWithoutTheList) {
  struct Case {
    const char* typed;
    int value;  // the byte at 0 afterwards
  };
  const Case kCases[] = {{"img.hex", 0x22}, {"IMG.HEX", 0x11}, {"Img.Hex", 0x11}, {"*.BIN", 'b'}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    DialogSession s;
    s.dir.make("IMG.HEX", hexByte(0, 0x11));
    s.dir.make("img.hex", hexByte(0, 0x22));
    s.dir.make("only.bin", "b");
    Look offset, loaded;
    Bytes bytes;
    s.load(c.typed).look(offset).acceptOffset().look(loaded).bytes(bytes, 0, 1);
    s.run();
    EXPECT_NE(offset.text(4, 4, 13), " Select file.");
    EXPECT_EQ(offset.text(5, 2, 15), " Load offset = ");
    EXPECT_EQ(bytes, Bytes{static_cast<std::uint8_t>(c.value)});
  }
}

// A name that names a directory opens the list of everything in it; ".." there lists the
// directory above afresh, and Esc goes back to the name with the current directory unchanged.
TEST(LoadDialog, ADirectoryNameOpensItsList) {
  for (const char* typed : {"SUB", "sub", "SUB\\", "SUB/"}) {
    SCOPED_TRACE(typed);
    DialogSession s;
    s.dir.make("SUB/X.BIN", "x");
    s.dir.make("SUB/Y.BIN", "y");
    s.dir.make("TOP.BIN", "t");
    Look inside, above, name;
    s.load(typed).look(inside).key(kKeyRight).key(kKeyEnter).look(above);
    s.key(kKeyEsc).look(name).key(kKeyEsc);
    s.run();
    EXPECT_EQ(inside.text(5, 4, 47), "<.           >  <..          >  X.BIN          ");
    EXPECT_EQ(inside.text(6, 4, 5), "Y.BIN");
    EXPECT_EQ(inside.attr(7, 2), 0x30);  // two rows: a box of four
    EXPECT_EQ(above.text(5, 4, 47), "<.           >  <..          >  <SUB         > ");
    EXPECT_EQ(above.text(6, 4, 7), "TOP.BIN");
    EXPECT_TRUE(above.attrsAre(5, 4, 14, 0x70));  // the cursor starts on the first entry
    EXPECT_EQ(name.text(3, 2, 18), " Load file name = ");
    EXPECT_EQ(name.cursorRow, 3);
    EXPECT_EQ(name.cwd, s.dir.path());
  }
}

// A run that ends while the list of another directory shows (a headless run, a signal) leaves
// the directory it started in current, so the shutdown finds a spill file named relatively.
TEST(LoadDialog, ARunEndingInTheListRestoresTheDirectory) {
  DialogSession s;
  s.dir.make("SUB/X.BIN", "x");
  s.dir.make("SUB/Y.BIN", "y");
  s.rig.pc.env["TMP"] = ".";
  Look list;
  s.load("SUB").look(list);
  EXPECT_EQ(s.run(), 3);
  EXPECT_EQ(list.cwd, s.dir.path() + "/SUB");
  EXPECT_EQ(currentDirectory(), s.dir.path());
  for (const auto& entry : std::filesystem::directory_iterator(s.dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("$TMP")) << entry.path();
}

// A pattern with a directory lists what matches there and returns that directory's path with
// the chosen name; once the list is gone the current directory is the one before.
TEST(LoadDialog, PatternInAnotherDirectory) {
  for (int form = 0; form < 3; ++form) {
    DialogSession s;
    std::string absolute = s.dir.path();
    for (char& ch : absolute)
      if (ch == '/') ch = '\\';
    const std::string kPatterns[] = {absolute + "\\DATA\\*.HEX", "DATA\\*.HEX", "DATA/*.hex"};
    const std::string& pattern = kPatterns[form];
    SCOPED_TRACE(pattern);
    s.dir.make("DATA/A.HEX", hexByte(0, 0xA1));
    s.dir.make("DATA/B.HEX", hexByte(0x10, 0xB2));
    s.dir.make("DATA/C.BIN", "c");
    s.dir.make("D.HEX", hexByte(0, 0xD4));
    Look list, offset, loaded;
    Bytes bytes;
    s.load(pattern.c_str()).look(list).key(kKeyRight).key(kKeyEnter).look(offset);
    s.acceptOffset().look(loaded).bytes(bytes, 0x10, 1);
    s.run();
    EXPECT_EQ(list.text(5, 4, 47), "A.HEX           B.HEX                          ");
    EXPECT_EQ(list.attr(6, 2), 0x30);             // one row: a box of three
    EXPECT_EQ(list.cwd, s.dir.path() + "/DATA");  // while the list shows
    EXPECT_EQ(offset.text(3, 20, 25), s.dir.path() + "/DATA/B.HEX");
    EXPECT_EQ(offset.cwd, s.dir.path());
    EXPECT_EQ(bytes, Bytes{0xB2});
    EXPECT_EQ(loaded.text(12, 68, 5), "B.HEX");
    EXPECT_EQ(loaded.cwd, s.dir.path());
  }
}

// With 31 entries the box shows 10 of the 11 rows; Down on the bottom row brings the eleventh
// (one entry) in as the bottom row while every row above moves up; Up at the top scrolls back.
TEST(LoadDialog, ALongListScrolls) {
  DialogSession s;
  for (int i = 0; i < 29; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.BIN", i);
    s.dir.make(name, std::string(1, static_cast<char>(i)));
  }
  Look bottom, scrolled, stays, back, corner;
  Bytes bytes;
  s.key(kKeyF1).key(kKeyEnter).key(kKeyDown, 9).look(bottom);
  s.key(kKeyDown).look(scrolled).key(kKeyDown).look(stays);
  s.key(kKeyUp, 10).look(back).key(kKeyLeft).look(corner);
  s.key(kKeyRight, 3).key(kKeyEnter).acceptOffset().bytes(bytes, 0, 1);
  s.run();

  auto row = [](int first) {
    std::string text;
    for (int i = first; i < first + 3; ++i) {
      char cell[32];
      std::snprintf(cell, sizeof cell, "F%02d.BIN%9s", i, "");
      text += cell;
    }
    return text.substr(0, 47);
  };
  // The box: rows 4 to 15.
  EXPECT_EQ(bottom.attr(15, 2), 0x30);
  EXPECT_EQ(bottom.attr(14, 2), 0x30);
  EXPECT_EQ(bottom.text(5, 4, 32), "<.           >  <..          >  ");
  EXPECT_EQ(bottom.text(14, 4, 47), row(25));
  EXPECT_TRUE(bottom.attrsAre(14, 4, 14, 0x70));

  EXPECT_EQ(scrolled.text(5, 4, 47), row(1));
  EXPECT_EQ(scrolled.text(13, 4, 47), row(25));
  EXPECT_EQ(scrolled.text(14, 4, 47), "F28.BIN" + std::string(40, ' '));
  EXPECT_TRUE(scrolled.attrsAre(14, 4, 14, 0x70));
  EXPECT_TRUE(scrolled.attrsAre(14, 18, 33, 0x07));  // the new row in normal text
  EXPECT_EQ(stays.rows, scrolled.rows);

  EXPECT_EQ(back.text(5, 4, 32), "<.           >  <..          >  ");
  EXPECT_EQ(back.text(14, 4, 47), row(25));
  EXPECT_TRUE(back.attrsAre(5, 4, 14, 0x70));
  EXPECT_EQ(corner.attrs, back.attrs);  // Left on the first entry stays
  EXPECT_EQ(bytes, Bytes{1});           // three Rights: from F00 onto the next row's F01
}

// The chooser keeps each entry's whole name: a long one, or one with spaces, is shown cut to its
// cell but opened (or, for a directory, entered) by its whole name.
TEST(LoadDialog, EntriesKeepTheirWholeNames) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    const char* fileName;
    std::uint8_t value;
  };
  const Case kCases[] = {
      {"a file name with spaces", {kKeyDown, kKeyEnter}, "a long name with spaces.bin", '1'},
      {"a name longer than its cell",
       {kKeyDown, kKeyRight, kKeyEnter},
       "averyveryverylongname.bin",
       '2'},
      {"a directory with a long name",
       {kKeyRight, kKeyRight, kKeyEnter, kKeyRight, kKeyRight, kKeyEnter},
       "in.bin",
       '3'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DialogSession s;
    s.dir.make("a long name with spaces.bin", "1");
    s.dir.make("averyveryverylongname.bin", "2");
    s.dir.make("a directory, long name/in.bin", "3");
    Look list, loaded;
    Bytes bytes;
    s.key(kKeyF1).key(kKeyEnter).look(list);
    for (std::uint16_t k : c.keys) s.key(k);
    s.acceptOffset().look(loaded).bytes(bytes, 0, 1);
    s.run();
    EXPECT_EQ(list.text(5, 4, 47), "<.           >  <..          >  <a directory,> ");
    EXPECT_EQ(list.text(6, 4, 47),
              "a long name with"
              "averyveryverylon"
              "               ");
    EXPECT_EQ(s.state().FileName, c.fileName);
    EXPECT_EQ(bytes, Bytes{c.value});
  }
}

// The load offset: a record file is shifted by it, down too; a binary image with a negative
// offset loads at 0. The name's ending chooses the format without regard to case.
TEST(LoadDialog, OffsetAndFormatByTheNamesEnding) {
  const std::string kMotorola = "S1040180AAD0\nS9030000FC\n";
  struct Case {
    const char* file;
    std::string text;
    const char* offset;
    std::int32_t address;  // where the file's first byte lands
    std::uint8_t value;
    const char* shown;  // the offset as the field shows it after Enter
    std::int32_t loadEnd;
  };
  const Case kCases[] = {
      {"DATA.BIN", "AB", "-100", 0, 'A', " Load offset = -000100", 1},
      {"DATA.BIN", "AB", "100", 0x100, 'A', " Load offset = 000100", 0x101},
      {"DATA.HEX", hexByte(0x80, 0x5A), "-40", 0x40, 0x5A, " Load offset = -000040", 0x40},
      {"data.hex", hexByte(0x80, 0x5A), "", 0x80, 0x5A, " Load offset = 000000", 0x80},
      {"PROG.S", kMotorola, "-100", 0x80, 0xAA, " Load offset = -000100", 0x80},
      {"PROG.mot", kMotorola, "", 0x180, 0xAA, " Load offset = 000000", 0x180},
      {"PROG.s", kMotorola, "", 0x180, 0xAA, " Load offset = 000000", 0x180},
      {"PROG.TXT", kMotorola, "", 0, 'S', " Load offset = 000000", 23},
      // An empty file stores nothing: the range names the offset alone.
      {"EMPTY.BIN", "", "100", 0x100, 0xFF, " Load offset = 000100", 0x100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " at " + c.offset);
    DialogSession s;
    s.dir.make(c.file, c.text);
    Look asked, loaded;
    Bytes bytes;
    s.load(c.file).type(c.offset).key(kKeyEnter).look(asked).type("Y").look(loaded);
    s.bytes(bytes, c.address, 1);
    s.run();
    EXPECT_EQ(asked.text(5, 2, 22),
              std::string(c.shown) + std::string(22 - std::strlen(c.shown), ' '));
    EXPECT_EQ(bytes, Bytes{c.value});
    EXPECT_EQ(s.store().LoadStart, c.address);
    EXPECT_EQ(s.store().LoadEnd, c.loadEnd);
    EXPECT_EQ(loaded.text(12, 68, 10),
              std::string(c.file) + std::string(10 - std::strlen(c.file), ' '));
  }
}

// Names that select nothing: " File not found!" under the name, which is kept for another try;
// the current directory is unchanged.
TEST(LoadDialog, NamesThatSelectNothing) {
  for (const char* typed : {"NONE.BIN", "A:", "C:\\IMG.BIN", "c:img.bin", "NODIR\\*.*", "$TMP2"}) {
    SCOPED_TRACE(typed);
    DialogSession s;
    s.dir.make("IMG.BIN", "i");
    s.dir.make("$TMP2", "t");
    Look refused;
    s.load(typed).look(refused).key(kKeyEsc);
    s.run();
    EXPECT_EQ(refused.text(4, 4, 16), " File not found!");
    EXPECT_EQ(refused.text(3, 2, 18 + std::strlen(typed)),
              std::string(" Load file name = ") + typed);
    EXPECT_EQ(refused.cursorRow, 3);
    EXPECT_EQ(refused.cursorCol, 20 + static_cast<int>(std::strlen(typed)));
    EXPECT_EQ(refused.cwd, s.dir.path());
    EXPECT_EQ(s.state().FileName, "");
  }
  // Another try that finds its file takes the message away.
  DialogSession s;
  s.dir.make("IMG.BIN", "i");
  Look found;
  s.load("NONE.BIN").key(kKeyBackspace, 8).type("IMG.BIN").key(kKeyEnter).look(found);
  s.run();
  EXPECT_EQ(found.text(4, 4, 16), std::string(16, ' '));
  EXPECT_EQ(found.text(5, 2, 15), " Load offset = ");
}

// Esc and No go back: Esc in the list and No to the question return to the name, Esc at the
// offset too, Esc at the question to the offset; nothing is loaded until Yes.
TEST(LoadDialog, EveryStepGoesBack) {
  DialogSession s;
  s.dir.make("ONE.BIN", "1");
  s.dir.make("TWO.BIN", "2");
  Look afterListEsc, afterNo, afterOffsetEsc, afterQuestionEsc;
  Bytes bytes;
  s.load("").key(kKeyEsc).look(afterListEsc);
  s.key(kKeyEnter).key(kKeyDown).key(kKeyEnter).key(kKeyEnter).type("N").look(afterNo);
  s.key(kKeyEnter).key(kKeyDown).key(kKeyEnter).key(kKeyEsc).look(afterOffsetEsc);
  s.key(kKeyEnter).key(kKeyDown).key(kKeyEnter).type("10").key(kKeyEnter).key(kKeyEsc);
  s.look(afterQuestionEsc).type("20").key(kKeyEnter).type("Y").bytes(bytes, 0x20, 1);
  s.run();
  for (const Look* back : {&afterListEsc, &afterNo, &afterOffsetEsc}) {
    EXPECT_EQ(back->cursorRow, 3);
    EXPECT_NE(back->text(4, 4, 13), " Select file.");
  }
  EXPECT_EQ(afterQuestionEsc.cursorRow, 5);
  EXPECT_EQ(s.state().FileName, "TWO.BIN");
  EXPECT_EQ(bytes, Bytes{'2'});
}

// A file that cannot be read, or not even opened, tells the operator why; the status panel
// keeps the previous file.
TEST(LoadDialog, AFileThatCannotBeReadShowsTheSystemsReason) {
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case kCases[] = {
      {"\\proc\\self\\mem", " Input/output error"},  // opens, but the read fails
      {"GONE.BIN", " No such file or directory"},    // a link to nothing: listed, cannot open
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DialogSession s;
    std::filesystem::create_symlink("nowhere.bin", s.dir.path() + "/GONE.BIN");
    Look box, after;
    s.load(c.name).acceptOffset().look(box).key(kKeyEnter).look(after);
    s.run();
    EXPECT_EQ(box.text(5, 10, 23), " Can not read the file.");
    EXPECT_EQ(box.text(6, 10, static_cast<int>(std::strlen(c.reason))), c.reason);
    EXPECT_EQ(box.text(7, 10, 15), " Press any key.");
    EXPECT_EQ(after.text(12, 68, 3), "   ");
    EXPECT_EQ(after.text(2, 3, 18), "1. ROM_TYPE_SELECT");
  }
}

// A named pipe with nobody at the other end holds nothing up: loading it stores nothing, and
// saving into it says why it cannot be written.
TEST(LoadDialog, ANamedPipeDoesNotHoldTheProgram) {
  DialogSession s;
  ASSERT_EQ(::mkfifo((s.dir.path() + "/PIPE.BIN").c_str(), 0600), 0);
  Look loaded, box;
  s.load("PIPE.BIN").acceptOffset("100").look(loaded);
  s.key(kKeyF2).type("PIPE.BIN").key(kKeyEnter).type("Y").key(kKeyEnter).key(kKeyEnter);
  s.type("F").key(kKeyEnter).type("Y").look(box);
  s.run();
  EXPECT_EQ(loaded.text(12, 68, 8), "PIPE.BIN");
  EXPECT_EQ(loaded.text(13, 70, 7), "000100-");
  EXPECT_EQ(box.text(5, 10, 25), " Can not create the file.");
  EXPECT_EQ(box.text(6, 10, 26), " No such device or address");
}

// The batch load command: the name and offset come from the command line and nothing is asked;
// a name that selects nothing ends batch mode with the name kept in the field for the operator.
TEST(LoadDialog, BatchLoad) {
  DialogSession s(false);
  s.dir.make("DATA.BIN", "AB");
  Bytes bytes;
  s.bytes(bytes, 0xFF, 4);
  EXPECT_EQ(s.run({"T=D27C256", "L=DATA.BIN,100"}), 3);  // no Q: interactive afterwards
  EXPECT_EQ(bytes, (Bytes{0xFF, 'A', 'B', 0xFF}));
  EXPECT_EQ(s.store().LoadStart, 0x100);
  EXPECT_EQ(s.store().LoadEnd, 0x101);

  // A long name is taken whole: cut to the panel's 30 characters it would name no file.
  DialogSession longName(false);
  const std::string kLong = "a-rather-long-directory/firmware-image-v1.2.3.bin";
  longName.dir.make(kLong, "L");
  EXPECT_EQ(longName.run({"T=D27C256", "L=" + kLong + ",10"}), 3);
  EXPECT_EQ(longName.state().FileName, "firmware-image-v1.2.3.bin");
  EXPECT_EQ(longName.store().LoadStart, 0x10);

  // L alone opens the dialog for the operator.
  DialogSession alone(false);
  Look asked;
  alone.look(asked);
  EXPECT_EQ(alone.run({"T=D27C256", "L", "Q"}), 3);
  EXPECT_EQ(asked.text(3, 2, 21), " Load file name = *.*");
  EXPECT_EQ(asked.cursorRow, 3);
  EXPECT_EQ(asked.cursorCol, 20);

  DialogSession missing(false);
  Look refused;
  missing.look(refused);
  EXPECT_EQ(missing.run({"T=D27C256", "L=NONE.BIN,100", "Q"}), 3);
  EXPECT_EQ(refused.text(4, 4, 16), " File not found!");
  EXPECT_EQ(refused.text(3, 2, 26), " Load file name = NONE.BIN");
  EXPECT_EQ(refused.batchMode, 0);
}

// A failed load in batch mode ends it: the operations after it never run on a half-loaded buffer.
TEST(LoadDialog, AFailedBatchLoadStopsTheRest) {
  DialogSession s(false);
  s.dir.make("BAD.HEX", ":0100000011EE\n");  // no end record
  EXPECT_EQ(s.run({"T=D27C256", "L=BAD.HEX", "Q"}), 3);
  EXPECT_EQ(s.state().BatchMode, 0);
}

std::string replacedPath(std::string text, const std::string& path) {
  for (std::size_t at; (at = text.find("PATH")) != std::string::npos;) text.replace(at, 4, path);
  return text;
}

// What a load shows under the dialog stays until the operator has seen it: data left out because
// the buffer ends at 0xFFFFFF, a bad record, or both, with "Press any key." under the lines. A
// load that left data out still loads what fits; standard error says what happened.
struct ShownLoad {
  const char* name;
  const char* file;
  std::string text;
  const char* offset;
  std::vector<std::string> lines;  // from row 8, column 4 on
  std::int32_t loadStart, loadEnd;
  std::string reason;  // PATH stands for the file's path
};

const std::vector<std::string> kOverflowLines = {"Buffer overfllow.",
                                                 "Over fllow data was ignored.", "Press any key."};

const ShownLoad kShownLoads[] = {
    {"an image of which four bytes fit", "FIVE.BIN", "12345", "FFFFFC", kOverflowLines, 0xFFFFFC,
     0xFFFFFF,
     "kt7: PATH: only its first 4 bytes fit the buffer from FFFFFC to FFFFFF; the rest was "
     "ignored\n"},
    {"an image at the buffer's end", "FIVE.BIN", "12345", "1000000", kOverflowLines, 0, 0,
     "kt7: PATH: the load offset 1000000 lies beyond the buffer's end FFFFFF; nothing was "
     "loaded\n"},
    {"an image near 2 GiB", "FIVE.BIN", "12345", "7FFFFFFC", kOverflowLines, 0, 0,
     "kt7: PATH: the load offset 7FFFFFFC lies beyond the buffer's end FFFFFF; nothing was "
     "loaded\n"},
    {"a record past the buffer", "PAST.HEX",
     ":0200000400FFFB\n:02FFFF00000000\n:020000040000FA\n:0100200011CE\n:00000001FF\n", "",
     kOverflowLines, 0x20, 0x20,
     "kt7: PATH: 1 data record outside the buffer (000000 to FFFFFF) was ignored, the first at "
     "line 2\n"},
    {"a bad checksum",
     "BAD.HEX",
     ":0100200011CE\n:0100300011CF\n:00000001FF\n",
     "",
     {"Bad record type.", "Press any key."},
     0x20,
     0x20,
     "kt7: PATH: bad record at line 2: checksum error\n"},
    {"a record past the buffer, then a bad one",
     "BOTH.S",
     "S106002041424313\nS3070100000011AA3C\nS1040030XXCB\nS9030000FC\n",
     "",
     {"Buffer overfllow.", "Over fllow data was ignored.", "Bad record type.", "Press any key."},
     0x20,
     0x22,
     "kt7: PATH: 1 data record outside the buffer (000000 to FFFFFF) was ignored, the first at "
     "line 2\nkt7: PATH: bad record at line 3: a character that is no hexadecimal digit\n"},
    {"a start linear address record",
     "FW.HEX",
     ":0100200011CE\n:0400000508001000DF\n:00000001FF\n",
     "",
     {"Bad record type.", "Press any key."},
     0x20,
     0x20,
     "kt7: PATH: record type 05 at line 2; --lenient-records skips start and count records\n"},
};

TEST(LoadDialog, WhatALoadShowsStaysUntilAKey) {
  for (const ShownLoad& c : kShownLoads) {
    SCOPED_TRACE(c.name);
    DialogSession s;
    s.dir.make(c.file, c.text);
    Look shown, after;
    s.load(c.file).type(c.offset).key(kKeyEnter).type("Y").look(shown).key(kKeyEnter).look(after);
    s.run();
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(shown.text(8 + static_cast<int>(i), 4, static_cast<int>(c.lines[i].size())),
                c.lines[i]);
    EXPECT_EQ(shown.text(8 + static_cast<int>(c.lines.size()), 4, 20), std::string(20, ' '));
    EXPECT_EQ(shown.cursorRow, 8 + static_cast<int>(c.lines.size()) - 1);
    // The key took the lines away and gave the menu back.
    EXPECT_EQ(after.text(8, 3, 18), "7. WRITE -> VERIFY");
    EXPECT_EQ(s.store().LoadStart, c.loadStart);
    EXPECT_EQ(s.store().LoadEnd, c.loadEnd);
    EXPECT_EQ(s.rig.errorOutput(), replacedPath(c.reason, s.dir.path() + "/" + c.file));
  }
}

// In batch mode a load that left data out fails: the batch ends before a chip is written
// without them, the lines stay on the screen, and a run without keys ends with exit code 3.
TEST(LoadDialog, ABatchLoadThatLeftDataOutStopsTheBatch) {
  for (const ShownLoad& c : kShownLoads) {
    SCOPED_TRACE(c.name);
    DialogSession s(false);
    s.dir.make(c.file, c.text);
    const std::string offset = *c.offset != 0 ? std::string(",") + c.offset : "";
    EXPECT_EQ(s.run({"T=D27C256", "L=" + std::string(c.file) + offset, "W", "Q"}), 3);
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(s.rig.text(8 + static_cast<int>(i), 4, static_cast<int>(c.lines[i].size())),
                c.lines[i]);
    for (const std::string& command : s.rig.commands())
      EXPECT_FALSE(command.size() > 1 && command[0] == 'W') << command;
    EXPECT_EQ(s.state().BatchMode, 0);
    EXPECT_EQ(s.store().LoadStart, c.loadStart);
    EXPECT_EQ(s.rig.errorOutput(), replacedPath(c.reason, s.dir.path() + "/" + c.file));
  }
}

// F1 in the editor, in full screen and in the panel: the view shows what was loaded, and in the
// panel the menu lines and the status panel are back.
TEST(LoadDialog, FromTheEditor) {
  struct Case {
    const char* name;
    std::uint16_t enter;
    int viewRow;
  };
  for (const Case& c : {Case{"full screen", kKeyHome, 3}, Case{"panel", kKeyTab, 19}}) {
    SCOPED_TRACE(c.name);
    DialogSession s;
    s.dir.make("DATA.BIN", "ABC");
    Look view;
    s.key(c.enter).load("DATA.BIN").acceptOffset().look(view);
    s.run();
    EXPECT_EQ(view.text(c.viewRow, 2, 18), "000000 : 41 42 43 ");
    EXPECT_EQ(s.state().FileName, "DATA.BIN");
    if (c.enter == kKeyTab) {
      EXPECT_EQ(view.text(2, 3, 18), "1. ROM_TYPE_SELECT");
      EXPECT_EQ(view.text(12, 68, 8), "DATA.BIN");
      EXPECT_EQ(view.text(14, 73, 6), "000002");
    }
  }
}

}  // namespace
}  // namespace kt7::test
