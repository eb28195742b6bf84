// The buffer commands over a whole 16 MiB buffer, each as a ratio against one sequential write
// and read back of a 16 MiB file in the same directory, measured in the same run. A ratio near 1
// means the command costs little more than moving the spill file through memory once.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/spill_setup.h"
#include "buffer/buffer_commands.h"
#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "platform/console.h"
#include "platform/scripted_input.h"
#include "platform/speaker.h"
#include "platform/virtual_clock.h"

namespace {

constexpr std::int32_t kBufferEnd = 0xFFFFFF;
constexpr std::size_t kFileSize = 0x1000000;
constexpr std::size_t kPiece = 16384;
constexpr int kRounds = 5;

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few rounds: the least disturbed by whatever else the machine does.
double best(const std::function<void()>& work) {
  double fastest = 1e9;
  for (int i = 0; i < kRounds; ++i) fastest = std::min(fastest, seconds(work));
  return fastest;
}

// One sequential write of 16 MiB over a file of that size, in the pieces the store uses, then
// one read back: what the commands do to a spill file that has already grown.
void writeAndReadFile(int fd) {
  std::vector<unsigned char> piece(kPiece, 0xA5);
  ::lseek(fd, 0, SEEK_SET);
  for (std::size_t done = 0; done < kFileSize; done += kPiece)
    if (::write(fd, piece.data(), kPiece) != static_cast<ssize_t>(kPiece)) std::exit(1);
  ::lseek(fd, 0, SEEK_SET);
  for (std::size_t done = 0; done < kFileSize; done += kPiece)
    if (::read(fd, piece.data(), kPiece) != static_cast<ssize_t>(kPiece)) std::exit(1);
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kt7-bench-XXXXXX").string();
  std::string dir = mkdtemp(pattern.data());

  kt7::platform::VirtualClock clock;
  kt7::platform::ScriptedInput keys{clock};
  kt7::platform::Console console{keys};
  kt7::platform::SilentSpeaker speaker;
  std::ostringstream out, err;
  kt7::platform::Pc pc{clock,
                       console,
                       speaker,
                       out,
                       err,
                       [&](const std::string& name) -> std::optional<std::string> {
                         if (name == "TMP") return dir;
                         return std::nullopt;
                       },
                       {}};
  kt7::Kt7 kt{pc};
  if (!kt7::allocateBufferMemory(kt) || !kt7::createSpillFile(kt)) return 1;
  kt7::clearBuffer(kt);

  double grow = seconds([&] { kt7::fillRange(kt, 0, kBufferEnd, 0x00); });
  std::string referencePath = dir + "/reference.bin";
  int referenceFd = ::open(referencePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (referenceFd < 0) return 1;
  writeAndReadFile(referenceFd);  // the file grows once, outside the measurement
  double reference = best([&] { writeAndReadFile(referenceFd); });
  ::close(referenceFd);
  double fill = best([&] { kt7::fillRange(kt, 0, kBufferEnd, 0x5A); });
  double swap = best([&] { kt7::swapPairs(kt, 0, kBufferEnd); });
  double clear = best([&] { kt7::clearBuffer(kt); });
  // A move goes out to a temporary file and back: twice the reference's traffic at the least.
  double move = best([&] { kt7::moveRange(kt, 0, kBufferEnd - 0x10000, 0x8000); });

  std::printf("16 MiB file written and read back: %.1f ms (the reference)\n", reference * 1e3);
  std::printf("%-34s %6.2f\n", "fill, growing the buffer", grow / reference);
  std::printf("%-34s %6.2f\n", "fill", fill / reference);
  std::printf("%-34s %6.2f\n", "swap", swap / reference);
  std::printf("%-34s %6.2f\n", "clear", clear / reference);
  std::printf("%-34s %6.2f\n", "move (through a temporary file)", move / reference);

  kt.store.spill.remove();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
