// A station's job file: what it holds, and every way a wrong one is refused with the place and
// the reason, before a chip is in the socket.
#include "production/job_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "harness/temp_dir.h"
#include "production/data_digest.h"

namespace kt7 {
namespace {

using test::TempDir;

// A job with every key, as a line would keep it.
const char* kFullJob = R"(name = "ctrl-board v3"
part = "AM27C256"
image = "fw.bin"
image_sha256 = "@SHA@"
image_offset = "10"
flow = "b p=0,7FFF,0 v"
bus = "W"
rom = 1
check_id = true
serial = "7FF0,1000,4,be"
serial_file = "line.serial"
log = "line.csv"
report = "reports/chip-{serial}.json"
station = "A1"
target = 500
operator_may = ["station", "log"]
# Prüfplatz 2: letters beyond ASCII in comments and strings are the operator's own
run_report = "reports/run-{time}-Prüfung.json"
)";

// The hash comes from the bytes themselves, not from a written-down constant, so the job text and
// the expected value stay in step when the image changes.
std::string sha256Of(const std::string& bytes) {
  return digestOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()).sha256;
}

// Changes the first place where `from` stands and no other; when `from` is not found the text
// comes back as it was, without an error, so a caller that depends on the change must check for
// it.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A folder for one test with the image already in it and the job written beside it, so that the
// relative paths in the job have something to resolve against.
struct JobFolder {
  // `dir` and `image` are initialised before this body runs, though declared further down. The
  // stream is a temporary: it is closed at the end of the statement, so the image is complete on
  // disk before a job is read.
  JobFolder() { std::ofstream(dir.path + "/fw.bin") << image; }
  // Puts the real hash of the image where the text has @SHA@. A text whose hash a test has already
  // replaced has no such mark left and is written with the test's own value.
  std::string write(const std::string& text) {
    std::ofstream(path()) << replaced(text, "@SHA@", sha256Of(image));
    return path();
  }
  std::string path() const { return dir.path + "/line.job"; }
  TempDir dir;
  // 308 bytes: 300 of 0x5A and the eight letters.
  std::string image = std::string(300, '\x5A') + "firmware";
};

TEST(JobFile, HoldsEveryKeyWithPathsBesideTheJob) {
  JobFolder f;
  Job job;
  JobError error;
  // Fatal on failure, because the checks below read a job that would not have been filled in.
  ASSERT_TRUE(readJob(f.write(kFullJob), job, error)) << jobErrorText(error);
  EXPECT_EQ(job.name, "ctrl-board v3");
  EXPECT_EQ(job.part, "Am27C256");  // as the catalogue spells it
  EXPECT_EQ(job.image, f.dir.path + "/fw.bin");
  EXPECT_EQ(job.imageSha256, sha256Of(f.image));
  // The offset is read as hexadecimal: "10" is 16, not ten.
  EXPECT_EQ(job.imageOffset, 0x10);
  // The flow is split at its blanks and put in capitals: "b p=0,7FFF,0 v" gives three words.
  EXPECT_EQ(job.flow, (std::vector<std::string>{"B", "P=0,7FFF,0", "V"}));
  EXPECT_EQ(job.bus, "W");
  EXPECT_EQ(job.rom, 1);
  EXPECT_TRUE(job.checkId);
  ASSERT_TRUE(job.serial);
  // The two numbers of "7FF0,1000,4,be" have different bases: the address is hexadecimal, the
  // first serial number decimal.
  EXPECT_EQ(job.serial->address, 0x7FF0);
  EXPECT_EQ(job.serial->first, 1000u);
  EXPECT_EQ(job.serial->format, SerialFormat::kBe);
  EXPECT_EQ(job.serialFile, f.dir.path + "/line.serial");
  EXPECT_EQ(job.log, f.dir.path + "/line.csv");
  // The folder is put in front, but {serial} stays as written: reading the job does not fill it
  // in.
  EXPECT_EQ(job.report, f.dir.path + "/reports/chip-{serial}.json");
  EXPECT_EQ(job.station, "A1");
  EXPECT_EQ(job.runReport, f.dir.path + "/reports/run-{time}-Prüfung.json");
  EXPECT_EQ(job.target, 500);
  // The job's operator_may lists "station" and "log"; what is not listed is not allowed.
  EXPECT_TRUE(jobAllows(job, "log"));
  EXPECT_FALSE(jobAllows(job, "report"));
  // The job's own hash is that of its bytes: one changed byte gives another.
  std::ifstream in(f.path());
  // Read back from the file because kFullJob still holds @SHA@ where the file has the hash, and
  // would itself hash differently.
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(job.sha256, sha256Of(bytes));
  // The job as set-up words, in this order: the part, the bus with its ROM No., then the image
  // with its offset, written in hexadecimal again (0x10 as "10").
  EXPECT_EQ(jobSetupWords(job),
            (std::vector<std::string>{"T=Am27C256", "BUS=W,1", "L=" + f.dir.path + "/fw.bin,10"}));
}

// A dump is a job text in its own right: it is parsed from memory under the name "dump", and the
// paths, already complete, must come back unchanged rather than be put beside a folder a second
// time.
TEST(JobFile, DumpReadsBackToTheSameJob) {
  JobFolder f;
  Job job, again;
  JobError error;
  ASSERT_TRUE(readJob(f.write(kFullJob), job, error)) << jobErrorText(error);
  const std::string dump = dumpJob(job);
  EXPECT_NE(dump.find("SHA-256 " + job.sha256), std::string::npos) << dump;
  ASSERT_TRUE(parseJob(dump, "dump", again, error)) << jobErrorText(error) << "\n" << dump;
  EXPECT_EQ(again.flow, job.flow);
  EXPECT_EQ(again.image, job.image);
  EXPECT_EQ(again.imageOffset, job.imageOffset);
  EXPECT_EQ(again.serial->address, job.serial->address);
  EXPECT_EQ(again.serial->format, job.serial->format);
  EXPECT_EQ(again.rom, job.rom);
  EXPECT_EQ(again.target, job.target);
  EXPECT_EQ(again.operatorMay, job.operatorMay);
  // The first line of each dump is left out; from its line break on, both must be the same text,
  // which also covers values that no check above compares.
  EXPECT_EQ(dumpJob(again).substr(dumpJob(again).find('\n')), dump.substr(dump.find('\n')));
}

// Each wrong job: the line of the job that is changed, the line and column kt7 must name, and
// words its reason must hold.
struct Refusal {
  const char* name;
  // Must stand in kFullJob; its first occurrence is the one changed.
  const char* from;
  const char* to;
  // Counted from 1 in the changed text; 0, with column 0, when the fault has no place, as for a
  // key that is missing.
  int line;
  // For a wrong value this is where the value begins, its opening quote included: in `target =
  // "500"` that is column 10. A fault inside a flow is placed at the start of the flow's string,
  // column 8, whichever word is wrong.
  int column;
  const char* reason;
};

const Refusal kRefusals[] = {
    {"unknown key", "check_id = true", "chek_id = true", 9, 1, "unknown key \"chek_id\""},
    {"key of the wrong type", "target = 500", "target = \"500\"", 15, 10,
     "target must be an integer"},
    {"not TOML", "rom = 1", "rom = = 1", 8, 7, ""},
    {"unknown part", "part = \"AM27C256\"", "part = \"AM27C999\"", 2, 8, "no device \"AM27C999\""},
    {"range beyond the part", "p=0,7FFF,0", "p=0,8000,0", 6, 8, "goes beyond the Am27C256"},
    {"range upside down", "p=0,7FFF,0", "p=100,7F,0", 6, 8, "start address is above"},
    {"not a station word", "b p=0,7FFF,0 v", "r", 6, 8, "\"R\" is not a chip operation"},
    {"bad range digits", "p=0,7FFF,0", "p=0,7FFG,0", 6, 8, "START,END,BUFFERSTART"},
    {"ROM No. beyond the bus", "rom = 1", "rom = 2", 7, 7, "ROM No. 0 to 1"},
    {"no such bus", "bus = \"W\"", "bus = \"Q\"", 7, 7, "give B, W or L"},
    {"bad serial", "7FF0,1000,4,be", "7FF0,1000,9,be", 10, 10, "WIDTH must be 1 to 8"},
    {"bad image hash", "image_sha256 = \"@SHA@\"", "image_sha256 = \"12ab\"", 4, 16,
     "64 hexadecimal"},
    {"image hash of another file", "image_sha256 = \"@SHA@\"",
     "image_sha256 = \"0000000000000000000000000000000000000000000000000000000000000000\"", 4, 16,
     "has the SHA-256 "},
    {"image missing", "image = \"fw.bin\"", "image = \"gone.bin\"", 3, 9,
     "gone.bin cannot be read"},
    {"target of none", "target = 500", "target = 0", 15, 10, "target must be 1"},
    {"operator may do what is not known", "\"station\", \"log\"", "\"station\", \"editor\"", 16, 28,
     "\"editor\" is none of"},
    // A job is flat, each value on its line; a letter beyond ASCII stands only in a string or
    // a comment (the parser's own test of it, where a blank may stand, is unsafe).
    {"letter beyond ASCII before =", "check_id = true", "check_id \xEF\xBB\xBB= true", 9, 10,
     "\"=\" was expected"},
    {"letter beyond ASCII after a key", "check_id = true", "check_id\xC3\xBC = true", 9, 9,
     "\"=\" was expected"},
    {"control character in a string", "name = \"ctrl-board v3\"", "name = \"ctrl\x01board\"", 1, 13,
     "a control character"},
    {"a table", "check_id = true", "[check]", 9, 1, "a key"},
    {"an array over two lines", "\"station\", \"log\"]", "\"station\",\n\"log\"]", 16, 27,
     "an array is on one line"},
    {"a string that does not end", "rom = 1", "rom = \"1", 8, 7, "does not end on its line"},
    {"required key missing", "flow = \"b p=0,7FFF,0 v\"\n", "", 0, 0, "the job has no flow"},
    {"database without serial", "serial = \"7FF0,1000,4,be\"\nserial_file = \"line.serial\"",
     "serial_db = \"postgresql://x/y\"", 10, 13, "serial_db is the state of serial"},
};

TEST(JobFile, RefusesAWrongJobWithItsPlaceAndReason) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    // A new folder for each row, so no row reads a file left by the one before.
    JobFolder f;
    const std::string text = replaced(kFullJob, r.from, r.to);
    // If kFullJob is edited and a row's `from` no longer matches, this stops the row here instead
    // of letting it test an unchanged, valid job.
    ASSERT_NE(text, kFullJob);
    Job job;
    JobError error;
    ASSERT_FALSE(readJob(f.write(text), job, error));
    EXPECT_EQ(error.file, f.path());
    EXPECT_EQ(error.line, r.line) << jobErrorText(error);
    EXPECT_EQ(error.column, r.column) << jobErrorText(error);
    EXPECT_NE(error.reason.find(r.reason), std::string::npos) << jobErrorText(error);
    // The text begins with the file even when there is no line to name.
    EXPECT_TRUE(jobErrorText(error).starts_with(f.path() + ":")) << jobErrorText(error);
  }
}

// A part 16 bits wide cannot be put on the byte bus. The refusal names the bus line, not the
// part's.
TEST(JobFile, ByteBusRefusesAWordPart) {
  JobFolder f;
  std::string text = replaced(kFullJob, "part = \"AM27C256\"", "part = \"AM27C1024\"");
  text = replaced(text, "bus = \"W\"", "bus = \"B\"");
  text = replaced(text, "rom = 1\n", "");
  Job job;
  JobError error;
  ASSERT_FALSE(readJob(f.write(text), job, error));
  EXPECT_EQ(error.line, 7);
  EXPECT_NE(error.reason.find("16 bits wide"), std::string::npos) << jobErrorText(error);
}

TEST(JobFile, RefusesAFileTooLargeToBeAJob) {
  JobFolder f;
  Job job;
  JobError error;
  // The addition is a comment behind a complete, valid job, so only the size can be the reason for
  // the refusal.
  EXPECT_FALSE(readJob(f.write(std::string(kFullJob) + "#" + std::string(70000, 'x')), job, error));
  EXPECT_NE(error.reason.find("not a job file"), std::string::npos);
  EXPECT_FALSE(readJob(f.dir.path + "/none.job", job, error));
  EXPECT_NE(error.reason.find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace kt7
