#include "harness/schema_check.h"

#include <chrono>

#include "harness/tool_run.h"

namespace kt7::test {

std::string schemaFaults(const char* schema, const std::string& path, bool lines) {
  std::vector<std::string> argv = {"/usr/bin/python3", KT7_SOURCE_DIR "/tools/check_json_schema.py",
                                   std::string(KT7_SOURCE_DIR "/schema/") + schema};
  if (lines) argv.push_back("--lines");
  argv.push_back(path);
  // A validator that cannot even start (python3-jsonschema missing) fails the check as loudly.
  ToolRun run = runTool(argv, std::chrono::seconds(120));
  if (run.exitCode == 0) return "";
  return "schema check of " + path + " (exit " +
         (run.exitCode ? std::to_string(*run.exitCode) : std::string("killed")) + "):\n" + run.err +
         run.out;
}

}  // namespace kt7::test
