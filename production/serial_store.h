#pragma once
// Where a run's serial numbers live: the state file of one PC (--serial-file), or a PostgreSQL
// database that the stations of several PCs share (--serial-db). The serial step uses these and
// nothing else, so that either store, and the states of a number, are decided in one place.
#include <cstdint>
#include <string>

#include "core/production_options.h"
#include "production/serial_state.h"

namespace kt7 {

// The next number for a chip, reserved: false with `error` set.
bool takeSerialNumber(const ProductionOptions& o, std::uint64_t& number, std::string& error);
// The number's chip is settled: used (it passed), freed (no byte of it reached the chip) or
// spent (it may have).
bool settleSerialNumber(const ProductionOptions& o, std::uint64_t number, SerialOutcome outcome,
                        std::string& error);

}  // namespace kt7
