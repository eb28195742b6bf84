#pragma once
// Holds a file the program wrote to its published JSON Schema: the report of --report=FILE, the
// lines of --progress=json. The check is the schema's own validator (Debian's python3-jsonschema,
// draft 2020-12) run on the committed schema, so that the schema that is installed is the one
// the suite holds every report to.
#include <string>

namespace kt7::test {

// The schemas of schema/, by file name.
inline const char* const kReportSchema = "report.schema.json";
inline const char* const kProgressSchema = "progress.schema.json";

// Every fault the validator finds in `path` (one document, or with `lines` every line of it),
// as its lines; empty when the file holds to the schema.
std::string schemaFaults(const char* schema, const std::string& path, bool lines = false);

}  // namespace kt7::test
