#pragma once
// Setting up the programmer for a device, and choosing a record by the chip's ID code, by its
// part name, or the default device of start-up.

namespace kt7 {

struct Kt7;

// Sends "T" + code and expects it echoed: 0 on the echo (after the device-side program upload
// the code asks for), -1 otherwise with its own "Can not set up." box. AppState is left alone.
int setUpDevice(Kt7& kt, const char* code);
// Reads the chip's ID with "S" and sets up the first record that carries it and accepts the
// set-up (`variant` records further on when they share its part name): the record's index
// (kCatalogueSize for one of the operator's own, tried when no built-in record was set up), or
// -1 after the "Can not setting by ID code." box (or a link failure).
int autoSelectById(Kt7& kt, int variant);
// The first record of that part name (`variant` records further on when they share it), else
// the operator's own record of that name, applied when its set-up succeeds: -1 when no record
// has the name, 0 otherwise.
int selectByName(Kt7& kt, const char* name, int variant);
// Sets up and applies the default device, whatever the programmer answered.
void selectDefaultDevice(Kt7& kt);

}  // namespace kt7
