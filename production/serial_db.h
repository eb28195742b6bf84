#pragma once
// Serial numbers, their states and the chips' records in a PostgreSQL database
// (--serial-db=postgresql://...), for a line whose stations sit on several PCs. Each number is
// taken in one transaction, under the row lock of its sequence, so no two stations can take the
// same one; a number taken is "reserved" with the host, process and time until its chip passed
// ("used") or failed ("spent" when its bytes may have reached the chip, else "freed", given out
// again first). A station that dies leaves its number "reserved" until --serial-release frees
// it. kt7 creates the tables and keeps their version in kt7_schema:
//
//   kt7_sequences (name, next, format)         one row per sequence (the job's name)
//   kt7_numbers   (sequence, number, state, host, pid, at)
//   kt7_chips     (id, at, host, station, operator, job, job_sha256, part, serial,
//                  image_sha256, written_sha256, result, reason, report jsonb)
//
// Every call opens its own connection, so a server that was restarted is simply used again.
#include <cstdint>
#include <functional>
#include <string>

#include "production/station_log.h"

namespace kt7 {

inline constexpr int kSerialDbSchema = 1;

// Connects, and creates or checks the tables: false with `error` set (a bad URI, a refused
// password, no server, tables of a newer kt7).
bool prepareSerialDb(const std::string& uri, std::string& error);
// Takes the next number of `sequence` (`format` says how its numbers are written, and must be
// the sequence's): a freed one first, else the next, at least `first`. `inTransaction`, when
// given, runs inside the transaction before it commits (a test that kills the station there).
bool takeSerialFromDb(const std::string& uri, const std::string& sequence,
                      const std::string& format, std::uint64_t first, std::uint64_t& number,
                      std::string& error, const std::function<void()>& inTransaction = {});
// The number's chip is settled: "used", "spent" or "freed".
bool settleSerialInDb(const std::string& uri, const std::string& sequence, std::uint64_t number,
                      const std::string& state, std::string& error);
// --serial-release: a number left reserved by a station that died is freed. False when it is
// not reserved.
bool releaseSerialInDb(const std::string& uri, const std::string& sequence, std::uint64_t number,
                       std::string& error);

struct ChipRecordRow {
  StationLogLine line;  // the chip's line of the station's log
  std::string reportJson;
};
bool recordChipInDb(const std::string& uri, const ChipRecordRow& row, std::string& error);

}  // namespace kt7
