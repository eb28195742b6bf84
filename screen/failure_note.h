#pragma once
// Keeps the words of a failure as the screen shows it (ScreenContext::failure), for a report off
// the screen. Every place that shows a failure notes it just before it waits for the key.
#include <initializer_list>

#include "core/failure_note.h"

namespace kt7 {

struct ScreenContext;

// The lines as one line: each trimmed of blanks and line ends, joined by one blank; empty lines
// left out.
void noteFailure(ScreenContext& kt, FailureOf of, std::initializer_list<const char*> lines);
// A chip operation's failure, named by the operation ("VERIFY").
void noteOperationFailure(ScreenContext& kt, const char* operation,
                          std::initializer_list<const char*> lines);

}  // namespace kt7
