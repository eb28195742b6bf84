// Intel HEX and Motorola S files against the peers of the field (objcopy, srec_cat) on the same
// 16 MiB random image, each tool run as a process in the same run, best of a few rounds:
//   writing: each tool converts the binary image to records of its own length;
//   reading: each tool converts the same records (written by srec_cat, 32 bytes each) back
//   to binary.
// Every file written is read back and compared with the image. The figures are our time divided
// by the peer's, and our peak memory divided by objcopy's for the Intel HEX conversion.
//
// Run as "files_bench convert FROM TO IN OUT" (FROM, TO: bin, ihex or srec) the program is our
// side of one conversion: the file loaded into the buffer, the loaded range saved.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "buffer/binary_image.h"
#include "files/intel_hex.h"
#include "files/motorola.h"

namespace {

using kt7::bench::ProcessRun;
using kt7::bench::runProcess;

constexpr std::size_t kImageSize = 0x1000000;
constexpr int kRounds = 3;

// Our side of one conversion: 0 when the output file holds the whole input.
int convert(const std::string& from, const std::string& to, const std::string& in,
            const std::string& out) {
  kt7::bench::Instance instance(std::filesystem::path(out).parent_path().string());
  kt7::Kt7& kt = instance.kt;
  if (!instance.startBuffer()) return 1;
  int input = ::open(in.c_str(), O_RDONLY);
  if (input < 0) return 1;
  std::int32_t start = 0, end = 0;
  int loaded = -1;
  if (from == "bin") {
    std::int32_t count = 0;
    loaded = kt7::loadBinary(kt, input, 0, count);
    end = count - 1;
  } else {
    kt7::RecordReport report;
    loaded = from == "ihex" ? kt7::loadIntelHex(kt, input, 0, {}, report)
                            : kt7::loadMotorola(kt, input, 0, {}, report);
    start = kt.store.LoadStart;
    end = kt.store.LoadEnd;
  }
  ::close(input);
  if (loaded != 0) return 1;
  int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (output < 0) return 1;
  int saved = to == "bin"    ? kt7::saveBinary(kt, output, start, end)
              : to == "ihex" ? kt7::saveIntelHex(kt, output, start, end)
                             : kt7::saveMotorola(kt, output, start, end);
  return ::close(output) == 0 && saved == 0 ? 0 : 1;
}

std::vector<char> contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Format {
  const char* name;     // in the figure's name
  const char* ours;     // our converter's word for it
  const char* objcopy;  // objcopy's target name
  const char* srecCat;  // srec_cat's format option
  const char* ending;   // the files' name ending
};

const Format kFormats[] = {
    {"ihex", "ihex", "ihex", "-intel", ".hex"},
    {"srec", "srec", "srec", "-motorola", ".s"},
};

enum Tool { kOurs, kObjcopy, kSrecCat, kTools };
const char* const kToolNames[kTools] = {"kt7", "objcopy", "srec_cat"};
const char* const kFigureTools[kTools] = {"", "vs_objcopy", "vs_srec_cat"};

struct Bench {
  std::string dir;
  std::string self;
  std::string image;
  std::vector<char> imageBytes;

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // What each tool runs to convert the image to `format` (writing) or `format`'s reference file
  // back to binary (reading), into `out`.
  std::vector<std::string> command(Tool tool, const Format& f, bool writing,
                                   const std::string& out) const {
    const std::string in = writing ? image : path(std::string("reference") + f.ending);
    switch (tool) {
      case kOurs:
        return writing ? std::vector<std::string>{self, "convert", "bin", f.ours, in, out}
                       : std::vector<std::string>{self, "convert", f.ours, "bin", in, out};
      case kObjcopy:
        return writing
                   ? std::vector<std::string>{"objcopy", "-I", "binary", "-O", f.objcopy, in, out}
                   : std::vector<std::string>{"objcopy", "-I", f.objcopy, "-O", "binary", in, out};
      default:
        return writing ? std::vector<std::string>{"srec_cat", in, "-binary", "-o", out, f.srecCat}
                       : std::vector<std::string>{"srec_cat", in, f.srecCat, "-o", out, "-binary"};
    }
  }

  // True when `file`, read back to binary by srec_cat where it holds records, is the image.
  bool holdsImage(const std::string& file, const Format* recordsOf) const {
    std::string binary = file;
    if (recordsOf != nullptr) {
      binary = file + ".back";
      if (!runProcess({"srec_cat", file, recordsOf->srecCat, "-o", binary, "-binary"}).ok)
        return false;
    }
    bool same = contents(binary) == imageBytes;
    if (recordsOf != nullptr) std::filesystem::remove(binary);
    return same;
  }
};

struct Measured {
  bool ok = true;
  std::string why;
  double seconds[kTools] = {1e30, 1e30, 1e30};
  long maxRssKiB[kTools] = {0, 0, 0};
};

// Each tool in turn, round after round, so that a disturbance hits all of them alike.
Measured measure(const Bench& b, const Format& f, bool writing) {
  Measured m;
  for (int round = 0; round < kRounds && m.ok; ++round) {
    for (int t = 0; t < kTools; ++t) {
      const auto tool = static_cast<Tool>(t);
      const std::string out =
          b.path(std::string(kToolNames[t]) + (writing ? f.ending : std::string(".bin")));
      const std::string errors = b.path("errors.txt");
      ProcessRun run = runProcess(b.command(tool, f, writing, out), errors);
      if (!run.ok) {
        m.ok = false;
        m.why = std::string(kToolNames[t]) + " failed";
        std::fprintf(stderr, "%s:\n", kToolNames[t]);
        for (char c : contents(errors)) std::fputc(c, stderr);
        break;
      }
      m.seconds[t] = std::min(m.seconds[t], run.seconds);
      m.maxRssKiB[t] =
          m.maxRssKiB[t] == 0 ? run.maxRssKiB : std::min(m.maxRssKiB[t], run.maxRssKiB);
      if (round == 0 && !b.holdsImage(out, writing ? &f : nullptr)) {
        m.ok = false;
        m.why = std::string(kToolNames[t]) + "'s file does not read back as the image";
        break;
      }
      std::filesystem::remove(out);
    }
  }
  return m;
}

void printFigures(const Format& f, bool writing, const Measured& m) {
  for (int t = kObjcopy; t < kTools; ++t) {
    std::string name =
        std::string("files.") + f.name + (writing ? ".write." : ".read.") + kFigureTools[t];
    if (!m.ok) {
      kt7::bench::notBuilt(name, m.why);
      continue;
    }
    char words[160];
    std::snprintf(words, sizeof words, "(kt7 %.3f s / %s %.3f s, 16 MiB, %s)", m.seconds[kOurs],
                  kToolNames[t], m.seconds[t],
                  writing ? "each its own record length" : "srec_cat's 32-byte records");
    kt7::bench::figure(name, m.seconds[kOurs] / m.seconds[t], words);
  }
}

bool makeReferences(Bench& b) {
  std::mt19937_64 random(20261224);
  b.imageBytes.resize(kImageSize);
  for (std::size_t i = 0; i < kImageSize; i += 8) {
    std::uint64_t word = random();
    for (int k = 0; k < 8; ++k) b.imageBytes[i + k] = static_cast<char>(word >> (8 * k));
  }
  std::ofstream(b.image, std::ios::binary).write(b.imageBytes.data(), kImageSize);
  // 32 data bytes a record. The S-records without a record count, whose S6 form (more than
  // 65,535 records) is not one our reader takes, and with the start address record that ends
  // them, which srec_cat writes only when asked.
  return runProcess(
             {"srec_cat", b.image, "-binary", "-o", b.path("reference.hex"), "-intel", "-obs=32"})
             .ok &&
         runProcess({"srec_cat", b.image, "-binary", "-o", b.path("reference.s"), "-motorola",
                     "-obs=32", "-disable=data-count", "-execution-start-address=0"})
             .ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "peak") return kt7::bench::peakMain(argv + 2);
  if (argc == 6 && std::string(argv[1]) == "convert")
    return convert(argv[2], argv[3], argv[4], argv[5]);

  const char* base = argc > 1 ? argv[1] : std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kt7-files-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  Bench b;
  b.dir = pattern;
  b.self = std::filesystem::read_symlink("/proc/self/exe").string();
  b.image = b.path("image.bin");
  int status = 0;
  if (!makeReferences(b)) {
    std::fprintf(stderr, "srec_cat could not write the reference files\n");
    status = 1;
  } else {
    long oursKiB = 0, objcopyKiB = 0;
    for (bool writing : {true, false}) {
      for (const Format& f : kFormats) {
        Measured m = measure(b, f, writing);
        if (!m.ok) status = 1;
        printFigures(f, writing, m);
        if (writing && std::string(f.name) == "ihex" && m.ok) {
          oursKiB = m.maxRssKiB[kOurs];
          objcopyKiB = m.maxRssKiB[kObjcopy];
        }
      }
    }
    if (objcopyKiB > 0) {
      char words[120];
      std::snprintf(words, sizeof words,
                    "(kt7 %ld KiB / objcopy %ld KiB peak, 16 MiB to Intel HEX)", oursKiB,
                    objcopyKiB);
      kt7::bench::figure("files.maxrss.vs_objcopy",
                         static_cast<double>(oursKiB) / static_cast<double>(objcopyKiB), words);
    } else {
      kt7::bench::notBuilt("files.maxrss.vs_objcopy", "the Intel HEX conversion failed");
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(b.dir, ignored);
  return status;
}
