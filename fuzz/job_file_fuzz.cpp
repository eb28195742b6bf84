// Any text as a station's job file. A refusal names the job and a place inside the text (or
// none); an accepted job's dump reads back to the same job.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "production/job_file.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "job file: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kt7::Job job;
  kt7::JobError error;
  if (!kt7::parseJob(text, "f.job", job, error)) {
    check(error.file == "f.job", "a refusal naming another file");
    check(!error.reason.empty(), "a refusal without a reason");
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    check(error.line >= 0 && static_cast<std::size_t>(error.line) <= lines,
          "a line beyond the text");
    return 0;
  }
  check(!job.flow.empty() && !job.part.empty() && job.imageSha256.size() == 64, "a job half read");
  const std::string dump = kt7::dumpJob(job);
  kt7::Job again;
  check(kt7::parseJob(dump, "f.job", again, error), "a dump that does not read back");
  check(again.flow == job.flow && again.image == job.image && again.serialFile == job.serialFile &&
            again.log == job.log && again.target == job.target && again.checkId == job.checkId &&
            again.operatorMay == job.operatorMay && again.name == job.name,
        "a dump that reads back to another job");
  return 0;
}
