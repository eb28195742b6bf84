#pragma once
// --trace=FILE: the words and chip steps of the run as framing lines in the trace of the line,
// around the bytes they send and receive.
namespace kt7 {

struct Kt7;

// Wraps the instance's step and record hooks (those already given stay called first) so that
// each word's start and each step's start and end are noted through platform::Pc::traceNote.
void installTraceNotes(Kt7& kt);

}  // namespace kt7
