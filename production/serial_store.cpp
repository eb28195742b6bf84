/*
 * Routes a run's serial-number requests to one of two stores: the database when its name is set,
 * the state file otherwise. A number must be settled in the store that reserved it, so both calls
 * choose by the same test on the same options.
 */
#include "production/serial_store.h"

#include <cstdio>

#include "production/serial_db.h"
#include "production/serial_state.h"

namespace kt7 {
namespace {

// A sequence's numbers are written one way: a run that would write them otherwise is refused.
std::string formatOf(const SerialNumbering& s) {
  // Indexed by the enum's value, so the order here must follow the enum's.
  static const char* const kNames[] = {"le", "be", "bcd", "ascii"};
  char text[48];
  // Address 0x1F0, width 4 and index 1 give "1F0,4,be".
  std::snprintf(text, sizeof text, "%X,%d,%s", static_cast<unsigned>(s.address), s.width,
                kNames[static_cast<int>(s.format)]);
  return text;
}

}  // namespace

bool takeSerialNumber(const ProductionOptions& o, std::uint64_t& number, std::string& error) {
  const SerialNumbering& numbering = *o.serial;
  if (!o.serialDb.empty())
    return takeSerialFromDb(o.serialDb, o.serialSequence, formatOf(numbering), numbering.first,
                            number, error);
  return reserveSerialNumber(o.serialFile, numbering, o.serialJob, number, error);
}

bool settleSerialNumber(const ProductionOptions& o, std::uint64_t number, SerialOutcome outcome,
                        std::string& error) {
  // Also indexed by the enum's value: reordering either side would record the wrong state.
  static const char* const kStates[] = {"used", "spent", "freed"};
  if (!o.serialDb.empty())
    return settleSerialInDb(o.serialDb, o.serialSequence, number,
                            kStates[static_cast<int>(outcome)], error);
  return settleSerialNumber(o.serialFile, number, outcome, error);
}

}  // namespace kt7
