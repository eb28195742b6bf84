#pragma once
// --report=FILE: the run as a JSON document, written when the run ends, however it ends, to a
// temporary name and renamed, so that a reader never sees half of one. Its JSON Schema is
// schema/report.schema.json, installed as the file that "$schema" names; a change of the fields
// changes the version, here and there.
#include <string>

namespace kt7 {

struct Kt7;

inline constexpr const char* kReportSchemaUri = "file:///usr/share/kt7/report.schema.json";
inline constexpr int kReportSchemaVersion = 3;

// The document for the run's record and its exit code.
std::string reportText(const Kt7& kt, int exitCode);
// Writes it to the file --report named: false with `error` set.
bool writeReport(const Kt7& kt, int exitCode, std::string& error);

}  // namespace kt7
