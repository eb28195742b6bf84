// F2: the save dialog, from the main menu, the editor and batch mode.
#include "files/file_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/dialog_session.h"

namespace kt7::test {
namespace {

const std::string kFourBlank = "\xFF\xFF\xFF\xFF";

// F2, a name, the format chosen with `downs` Down keys, start kept, `end` typed, Yes.
DialogSession& save(DialogSession& s, const char* name, int downs, const char* end) {
  s.key(kKeyF2).type(name).key(kKeyEnter);
  s.key(kKeyDown, downs).key(kKeyEnter);
  return s.key(kKeyEnter).type(end).key(kKeyEnter).type("Y");
}

// The format menu decides interactively; a batch save goes by the name's ending.
TEST(SaveDialog, WritesTheChosenFormat) {
  const std::string kIntel = ":04000000FFFFFFFF00";
  const std::string kMotorola = "S1070000FFFFFFFFFC";
  struct Case {
    const char* name;
    int downs;           // in the format menu
    std::string begins;  // the file's first characters
    const char* batchName;
    std::string batchBegins;  // the same save as a batch word
  };
  const Case kCases[] = {
      {"OUT.BIN", 0, kFourBlank, "OUT.BIN", kFourBlank},
      {"OUT.X", 1, kIntel, "OUT.hex", kIntel},
      {"OUT.Y", 2, kMotorola, "OUT.mot", kMotorola},
      {"OUT.Z", 3, kFourBlank, "OUT.S", kMotorola},  // Down from the last label goes round
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DialogSession s;
    Look menu;
    s.key(kKeyF2).type(c.name).key(kKeyEnter).look(menu);
    s.key(kKeyDown, c.downs).key(kKeyEnter).key(kKeyEnter).type("3").key(kKeyEnter).type("Y");
    s.run();
    EXPECT_EQ(menu.text(6, 7, 19), "Select file format.");
    EXPECT_EQ(menu.text(7, 7, 13), " Binary      ");
    EXPECT_EQ(menu.text(8, 7, 10), " Intel HEX");
    EXPECT_EQ(menu.text(9, 7, 11), " Motorola S");
    EXPECT_TRUE(menu.attrsAre(7, 6, 36, 0x70));
    EXPECT_EQ(s.dir.read(c.name).substr(0, c.begins.size()), c.begins);

    DialogSession batch(false);
    EXPECT_EQ(batch.run({"T=D27C256", std::string("S=") + c.batchName + ",0,3", "Q"}), 0);
    EXPECT_EQ(batch.dir.read(c.batchName).substr(0, c.batchBegins.size()), c.batchBegins);
  }
}

// With --lenient-records a batch save goes by the endings of today's tools too.
TEST(SaveDialog, TodaysEndingsChooseTheFormatWhenLenient) {
  struct Case {
    const char* name;
    bool lenient;
    std::string begins;
  };
  const Case kCases[] = {
      {"OUT.s19", true, "S1070000FFFFFFFFFC"},
      {"OUT.IHX", true, ":04000000FFFFFFFF00"},
      {"OUT.s19", false, kFourBlank},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.lenient ? ", lenient" : ""));
    DialogSession batch(false);
    batch.rig.options.lenientRecords = c.lenient;
    EXPECT_EQ(batch.run({"T=D27C256", std::string("S=") + c.name + ",0,3", "Q"}), 0);
    EXPECT_EQ(batch.dir.read(c.name).substr(0, c.begins.size()), c.begins);
  }
}

// An existing file is not rewritten unasked, in batch mode neither: "N" goes back to an empty
// name, "Y" goes on. A name that differs only in case means that file, and no second one is
// made beside it; hidden files are asked about too.
TEST(SaveDialog, AsksBeforeRewritingAFile) {
  struct Case {
    const char* existing;
    const char* typed;
  };
  const Case kCases[] = {{"OUT.BIN", "OUT.BIN"}, {"OUT.BIN", "out.bin"}, {".hidden", ".hidden"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    DialogSession s;
    s.dir.make(c.existing, "old");
    Look asked, refused;
    s.key(kKeyF2).type(c.typed).key(kKeyEnter).look(asked).type("x").type("n").look(refused);
    s.type(c.typed).key(kKeyEnter).type("y");
    s.key(kKeyEnter).key(kKeyEnter).type("3").key(kKeyEnter).type("Y");
    s.run();
    EXPECT_EQ(asked.text(5, 10, 27), " There is a same name file.");
    EXPECT_EQ(asked.text(6, 10, 34), "Do you wait to rewrite it? (Y/N)? ");
    EXPECT_EQ(asked.attr(5, 8), 0x30);
    EXPECT_EQ(asked.attr(7, 47), 0x30);
    EXPECT_EQ(refused.text(3, 2, 47), " Save file name = " + std::string(29, ' '));
    EXPECT_EQ(refused.text(5, 10, 27), std::string(27, ' '));
    EXPECT_EQ(refused.cursorRow, 3);
    EXPECT_EQ(refused.cursorCol, 20);
    EXPECT_EQ(s.dir.read(c.existing), kFourBlank);
    if (std::string(c.typed) != c.existing) {
      EXPECT_FALSE(s.dir.exists(c.typed));
    }
  }
}

TEST(SaveDialog, AsksBeforeRewritingInBatchModeToo) {
  DialogSession no(false);
  no.dir.make("OUT.BIN", "old");
  Look asked, refused;
  no.look(asked).type("n").look(refused);
  EXPECT_EQ(no.run({"T=D27C256", "S=OUT.BIN,0,3", "Q"}), 3);  // Q never runs
  EXPECT_EQ(asked.text(6, 10, 34), "Do you wait to rewrite it? (Y/N)? ");
  EXPECT_EQ(refused.batchMode, 0);
  EXPECT_EQ(refused.cursorRow, 3);
  EXPECT_EQ(refused.cursorCol, 20);
  EXPECT_EQ(no.dir.read("OUT.BIN"), "old");

  DialogSession yes(false);
  yes.dir.make("OUT.BIN", "old");
  yes.type("y");
  EXPECT_EQ(yes.run({"T=D27C256", "S=OUT.BIN,0,3", "Q"}), 0);
  EXPECT_EQ(yes.dir.read("OUT.BIN"), kFourBlank);
}

// A range above BufferTop, or a start above the end, goes back to the start address without a
// word; in batch mode it ends batch mode there.
TEST(SaveDialog, ARangeOutsideTheBufferGoesBack) {
  struct Case {
    const char* start;
    const char* end;
  };
  for (const Case& c : {Case{"", "10000"}, Case{"10", "F"}}) {
    SCOPED_TRACE(c.end);
    DialogSession s;
    Look back;
    s.key(kKeyF2).type("NEW.BIN").key(kKeyEnter).key(kKeyEnter);
    s.type(c.start).key(kKeyEnter).type(c.end).key(kKeyEnter).look(back);
    s.key(kKeyEsc).key(kKeyEsc).key(kKeyEsc);
    s.run();
    EXPECT_EQ(back.cursorRow, 7);
    EXPECT_EQ(back.cursorCol, 22);
    EXPECT_EQ(back.text(4, 4, 34), std::string(34, ' '));
    for (int row = 10; row <= 15; ++row) EXPECT_EQ(back.text(row, 2, 48), std::string(48, ' '));
    EXPECT_FALSE(s.dir.exists("NEW.BIN"));
  }
  DialogSession batch(false);
  Look back;
  batch.look(back);
  EXPECT_EQ(batch.run({"T=D27C256", "S=NEW.BIN,0,10000", "Q"}), 3);
  EXPECT_EQ(back.batchMode, 0);
  EXPECT_EQ(back.cursorRow, 7);
  EXPECT_EQ(back.text(9, 2, 26), " Save end address = 010000");
  EXPECT_FALSE(batch.dir.exists("NEW.BIN"));
}

// Names that name no file to make: a drive is refused with " Bad file name" and the name asked
// again; one that cannot be created says why; an empty batch name ends batch mode instead of
// coming back for ever.
TEST(SaveDialog, NamesThatCannotBeSaved) {
  for (const char* typed : {"A:", "C:OUT.BIN", "c:\\OUT.BIN"}) {
    SCOPED_TRACE(typed);
    DialogSession s;
    Look refused;
    s.key(kKeyF2).type(typed).key(kKeyEnter).look(refused).key(kKeyEsc);
    s.run();
    EXPECT_EQ(refused.text(4, 4, 14), " Bad file name");
    EXPECT_EQ(refused.cursorRow, 3);
  }
  DialogSession s;
  s.dir.make("SUB/");
  Look box;
  save(s, "NODIR/OUT.BIN", 0, "3").look(box);
  s.run();
  EXPECT_EQ(box.text(5, 10, 25), " Can not create the file.");
  EXPECT_EQ(box.text(6, 10, 26), " No such file or directory");

  DialogSession empty(false);
  Look asked;
  empty.look(asked);
  EXPECT_EQ(empty.run({"T=D27C256", "S=", "Q"}), 3);
  EXPECT_EQ(asked.batchMode, 0);
  EXPECT_EQ(asked.cursorRow, 3);
}

// F2 in the editor saves what was typed there, without a preset name.
TEST(SaveDialog, FromTheEditor) {
  DialogSession s;
  s.key(kKeyTab).type("414243");
  save(s, "OUT.BIN", 0, "2");
  s.run();
  EXPECT_EQ(s.dir.read("OUT.BIN"), "ABC");
}

}  // namespace
}  // namespace kt7::test
