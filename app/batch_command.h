#pragma once
// Batch mode: one command-line word turned into settings and the KeyCode that the main loop then
// dispatches as if it had been typed.
#include <cstdint>
#include <string>

namespace kt7 {

struct Kt7;

// Carries out one batch word (upper-cased in place, file names excepted) and leaves the key to
// dispatch in CurrentKey (0 for none). A word that cannot be carried out ends batch mode.
int runBatchCommand(Kt7& kt, std::string& word);

// A batch number: hexadecimal with an optional sign, read up to the first other character; an
// empty text is 0.
std::int32_t parseBatchNumber(const char* text);

}  // namespace kt7
