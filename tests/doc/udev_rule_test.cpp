// The example udev rule for the programmer's USB serial adapter: every rule in it (the ones
// commented out for two adapters too) is written as udev reads rules, and the README tells how
// to install it and where the adapter's IDs come from.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kt7 {
namespace {

std::string readSource(const std::string& name) {
  std::ifstream in(std::string(KT7_SOURCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Key {
  std::string name, attribute, op, value;
};

// One rule as udev reads it: KEY[{attribute}]OP"value" items separated by commas. A typo such
// as a missing quote, a "=" for "==" on a match, or a key udev does not know fails here; udev
// itself would only log it and skip the rule, leaving the adapter without its name.
std::vector<Key> parseRule(const std::string& rule, std::string& error) {
  static const std::regex item(
      R"(\s*([A-Z_]+)(?:\{([A-Za-z_]+)\})?(==|!=|\+=|-=|:=|=)\"([^\"]*)\"\s*)");
  static const std::set<std::string> matchKeys = {"SUBSYSTEM", "SUBSYSTEMS", "KERNEL",
                                                  "ATTRS",     "ATTR",       "ENV"};
  static const std::set<std::string> assignKeys = {"SYMLINK", "GROUP", "MODE",
                                                   "TAG",     "ENV",   "OWNER"};
  std::vector<Key> keys;
  std::stringstream items(rule);
  for (std::string text; std::getline(items, text, ',');) {
    std::smatch m;
    if (!std::regex_match(text, m, item)) {
      error = "not KEY OP \"value\": " + text;
      return {};
    }
    Key key{m[1], m[2], m[3], m[4]};
    bool match = key.op == "==" || key.op == "!=";
    if (!(match ? matchKeys : assignKeys).contains(key.name)) {
      error = key.name + key.op + " is no " + (match ? "match" : "assignment") + " udev knows";
      return {};
    }
    keys.push_back(key);
  }
  return keys;
}

TEST(UdevRule, EveryRuleIsWrittenAsUdevReadsIt) {
  std::string text = readSource("doc/60-kt7.rules");
  ASSERT_FALSE(text.empty());
  std::istringstream lines(text);
  int active = 0, examples = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.starts_with("# ") || line == "#") continue;
    // The rules for two adapters are commented out as a whole: without the "#" they are rules.
    bool example = line.starts_with("#");
    if (example) line.erase(0, 1);
    SCOPED_TRACE(line);
    std::string error;
    std::vector<Key> keys = parseRule(line, error);
    ASSERT_FALSE(keys.empty()) << error;
    (example ? examples : active) += 1;
    std::set<std::string> items;
    for (const Key& k : keys) items.insert(k.name + k.attribute + k.op + k.value);
    // A tty of a USB adapter picked by its IDs; a stable name, the logged-in user's access and
    // the dialout group; ModemManager kept away.
    EXPECT_TRUE(items.contains("SUBSYSTEM==tty"));
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(ATTRS\{idVendor\}=="[0-9a-f]{4}")")));
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(ATTRS\{idProduct\}=="[0-9a-f]{4}")")));
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(SYMLINK\+="kt7-[0-9]")")));
    EXPECT_TRUE(items.contains("TAG+=uaccess"));
    EXPECT_TRUE(items.contains("GROUP=dialout"));
    EXPECT_TRUE(items.contains("ENVID_MM_DEVICE_IGNORE=1"));
  }
  EXPECT_EQ(active, 1);
  EXPECT_EQ(examples, 2);
  EXPECT_NE(text.find("SYMLINK+=\"kt7-0\""), std::string::npos);
}

// The README says how to install the rule, how to find the adapter's IDs, and the name to use.
TEST(UdevRule, TheReadmeTellsHowToInstallIt) {
  std::string readme = readSource("README.md");
  for (const char* words :
       {"/usr/share/doc/kt7/60-kt7.rules", "/etc/udev/rules.d/", "udevadm control --reload-rules",
        "lsusb", "idVendor", "idProduct", "KT7_COM1=/dev/kt7-0"}) {
    EXPECT_NE(readme.find(words), std::string::npos) << words;
  }
}

}  // namespace
}  // namespace kt7
