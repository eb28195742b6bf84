#pragma once
// Keeps the words of a failure as the screen shows it (Kt7::failure), for a report off the
// screen. Every place that shows a failure notes it just before it waits for the key.
#include <initializer_list>

#include "core/failure_note.h"

namespace kt7 {

struct Kt7;

// The lines as one line: each trimmed of blanks and line ends, joined by one blank; empty lines
// left out.
void noteFailure(Kt7& kt, FailureOf of, std::initializer_list<const char*> lines);
// A chip operation's failure, named by the operation ("VERIFY").
void noteOperationFailure(Kt7& kt, const char* operation, std::initializer_list<const char*> lines);

}  // namespace kt7
