#pragma once
// The command line's options that change how the program works (those that only choose what is
// printed, or the programmer behind the port, stay with the launch).
#include <memory>

#include "core/production_options.h"

namespace kt7 {

// The device records of the operator's own (--devices=FILE); the catalogue layer reads and
// searches them, the instance only holds them.
struct UserDeviceTable;

struct ProgramOptions {
  // --lenient-records: record files as today's tools write them. Start and count records that
  // the system does not know (Intel HEX 05, Motorola S6) are skipped, a file that ends after
  // whole records without its end record loads, and more name endings select the formats.
  bool lenientRecords = false;
  // Reads are checked against the programmer's block sums (firmware 40 and later) unless
  // --no-read-check says otherwise.
  bool readCheck = true;
  // --read-repeat=N (odd, 3 to 31; 0: off): after a read, every block's sum is asked N times,
  // the pieces whose sums vary or differ are read again until their bits settle by a vote.
  int readRepeat = 0;
  // The options of a production line (--report, --hash, --serial ...).
  ProductionOptions production;
  // --devices=FILE, read before the port was opened; empty without the option.
  std::shared_ptr<const UserDeviceTable> userDevices;
};

}  // namespace kt7
