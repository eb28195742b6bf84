#pragma once
// --progress=json: the run as JSON Lines, one event an object that stands alone, each line
// flushed as it is written: the run begins ("run"), a word begins ("word"), a chip step begins
// ("step", with its range), its progress ("progress": bytes done and in all, rate, seconds left;
// when it begins and ends, and in between with the bar's cells and while the program waits, at
// most every 100 ms), the step ends ("step_end"),
// the word ends ("word_end"), the run ends ("end", with the exit code). The events are read off
// the run's record and the operation's progress, the same that the report and the bar show.
// schema/progress.schema.json is their JSON Schema.
#include <cstdint>
#include <iosfwd>

namespace kt7 {

struct Kt7;

inline constexpr const char* kProgressSchemaUri = "file:///usr/share/kt7/progress.schema.json";
inline constexpr int kProgressSchemaVersion = 1;
// The shortest time between two progress lines of an engine under way.
inline constexpr std::int64_t kProgressJsonIntervalNs = 100'000'000;

// Gives the instance the hooks that write the events to `out` (progress, record changes, the
// run's end, and a look at the progress whenever the program idles).
void installProgressJson(Kt7& kt, std::ostream& out);

}  // namespace kt7
