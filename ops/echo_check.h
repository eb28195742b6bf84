#pragma once
// A command that the programmer must echo as it was sent before it goes on: the engines that
// stream data and the blank check begin so.

namespace kt7 {

struct Kt7;

enum class Echo {
  kMatched,  // the echo is the command
  kNotSent,  // the command or its echo failed; the link recovery has run
  kRefused,  // the echo differs; the failure has been shown
};

// How an engine shows a refused command: its name for the report, and two lines at `row`.
struct EchoRefusal {
  const char* operation;
  const char* first = " Cannot execute!\n";
  const char* second = "Press any key.";
  int row = 13;
};

// Sends `command`, reads the reply and compares it with the command; a reply that differs is
// shown as `refusal` says (engineFailureAt: noted, three beeps and a key).
Echo sendEchoed(Kt7& kt, const char* command, const EchoRefusal& refusal);

}  // namespace kt7
