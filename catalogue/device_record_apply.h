#pragma once
// Turns a chosen catalogue record into the selected device (Kt7::device).

namespace kt7 {

struct Kt7;

// Makes the record with these three texts the selected device: name, algorithm fields, type
// code, verify voltages, width, size and the stored range. It takes texts rather than an index
// because the default device lives outside the catalogue. Talks to nobody and shows nothing;
// the caller refreshes the status panel and says in Kt7::selection how the record was chosen.
void applyDeviceRecord(Kt7& kt, const char* partName, const char* algorithmLine,
                       const char* parameterCode);

}  // namespace kt7
