#pragma once
// The run that erase and sector protection share: the greeting, the command, and the
// programmer's "e" events on the bar until its final letter, for which there is no time limit.

#include <cstdint>

namespace kt7 {

struct Kt7;

struct EventOperation {
  const char* operation;  // its name in a failure's report ("ERASE")
  const char* activity;   // at row 6, column 4
  int blankCells;         // rows 4, 5, 6 and 8 blanked over this many cells from column 4
  const char* command;    // the command line, sent after the greeting
  bool firstHalfAtStart;  // twenty cells from column 3 once the command is sent
  bool secondHalfAtEnd;   // twenty cells from column 23 when it ends well
  // What an "e" is worth on the bar: 0 draws one cell per event; otherwise each event adds
  // `step` to a running value and the bar is drawn up to it.
  float step;
  std::int64_t bytes;  // chip bytes the operation covers, for its progress
};

// 0 on "T" or "G" (-1 when the rest of that line does not come); -1 after "F" or "N" and their
// message, after a greeting not answered exactly with ACK, or after any other byte, a lost
// carrier, Esc or the silence limit (link recovery).
int runEventOperation(Kt7& kt, const EventOperation& op);

}  // namespace kt7
