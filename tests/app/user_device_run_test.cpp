// A whole run with device records of the operator's own: --check-id holds the chip to the user
// record's ID codes, and the report names the record by its file and line.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "catalogue/user_devices.h"
#include "harness/rig.h"

namespace kt7 {
namespace {

using nlohmann::json;
using test::Rig;

// The [[device]] header stands on the second line of this text, after the comment, which is where
// "user:bench.toml:2" in the report comes from. A parse failure is recorded with its error text
// but doesn't stop the caller.
std::shared_ptr<const UserDeviceTable> benchDevices() {
  auto table = std::make_shared<UserDeviceTable>();
  std::string error;
  EXPECT_TRUE(
      parseUserDevices("# the bench\n[[device]]\nname = \"XY27C256\"\ncopy = "
                       "\"Am27C256\"\nmaker_id = 0x3A\ndevice_id = 0x8C\n",
                       "bench.toml", *table, error))
      << error;
  return table;
}

TEST(UserDeviceRun, CheckIdComparesTheUserRecordsCodes) {
  struct Case {
    const char* name;
    const char* sim;
    int exitCode;
    const char* idRead;
  };
  // The record asks for maker 3A and device 8C, read as 3A008C. The copied part answers 010010, so
  // the same words end with code 3.
  const Case cases[] = {
      {"the second source itself", "chip=Am27C256,id=3A008C", 0, "3A008C"},
      {"the part it copies", "chip=Am27C256", 3, "010010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.sim);
    rig.options.userDevices = benchDevices();
    rig.options.production.checkId = true;
    rig.options.production.reportFile = rig.tmpDir() + "/report.json";
    RunResult result = rig.run({"T=xy27c256", "W=0,FF,0", "Q"});
    EXPECT_EQ(result.exitCode, c.exitCode);
    int writes = 0;
    // Writes may be sent only when the codes agree: a mismatch has to end the run before the first
    // W command.
    for (const std::string& command : rig.commands()) writes += command.starts_with("W");
    EXPECT_EQ(writes > 0, c.exitCode == 0);
    if (c.exitCode != 0) {
      EXPECT_EQ(result.failure, "W=0,FF,0: expected 3A008C, found 010010");
    }
    std::ifstream in(rig.options.production.reportFile);
    // With exceptions off, a missing or malformed report gives a discarded value, and the
    // assertion stops the case before any field is looked up.
    json r = json::parse(in, nullptr, false);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["selected_device"]["part"], "XY27C256");
    EXPECT_EQ(r["selected_device"]["record"], "user:bench.toml:2");
    // 35 is the built-in index of Am27C256, the same number the next test expects as that part's
    // own record.
    EXPECT_EQ(r["selected_device"]["copies"], 35);
    EXPECT_EQ(r["selected_device"]["changes"], json::array());
    EXPECT_EQ(r["selected_device"]["selected_by"], "name");
    EXPECT_EQ(r["selected_device"]["maker_id"], "3A");
    EXPECT_EQ(r["selected_device"]["id_read"], c.idRead);
  }
}

// A built-in record keeps its index in the report beside a table of the operator's own.
TEST(UserDeviceRun, ABuiltInRecordIsStillNamedByItsIndex) {
  Rig rig("chip=Am27C256");
  rig.options.userDevices = benchDevices();
  rig.options.production.reportFile = rig.tmpDir() + "/report.json";
  // T carries no name here, yet the part reported must be the simulated chip's, not the operator's
  // copy of it.
  EXPECT_EQ(rig.run({"T", "Q"}).exitCode, 0);
  std::ifstream in(rig.options.production.reportFile);
  json r = json::parse(in, nullptr, false);
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["selected_device"]["part"], "Am27C256");
  EXPECT_EQ(r["selected_device"]["record"], 35);
  // Only a record made from another one has this field.
  EXPECT_FALSE(r["selected_device"].contains("copies"));
}

}  // namespace
}  // namespace kt7
