#pragma once
// The failure the screen showed last, kept in its own words so that a run without a screen can
// say it: the line a failed batch word leaves on the error output, and the run's report.
#include <string>

namespace kt7 {

// Whose failure it is, which says how its line begins.
enum class FailureOf {
  kWord,       // what the batch word named (its device, file, range): "S=rd.bin: ..."
  kOperation,  // a chip operation: "VERIFY failed: ..."
  kLink,       // the line to the programmer, whatever the word: the text alone
};

struct FailureNote {
  FailureOf of = FailureOf::kWord;
  std::string operation;  // the chip operation's name ("VERIFY", "BLANK CHECK"), for `operation`
  std::string text;       // the screen's lines, joined on one line; empty when nothing failed
};

}  // namespace kt7
