#pragma once
// The platform of one test: a virtual clock, a scripted console, a recording speaker, captured
// standard output and error, an environment of the test's own and a chosen serial line.
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/console.h"
#include "platform/pc.h"
#include "platform/virtual_clock.h"
#include "testing/recording_speaker.h"
#include "testing/scripted_input.h"

namespace kt7::test {

struct TestPc {
  TestPc() = default;
  TestPc(const TestPc&) = delete;
  TestPc& operator=(const TestPc&) = delete;

  platform::VirtualClock clock;
  platform::ScriptedInput keys{clock};
  platform::Console console{keys};
  platform::RecordingSpeaker speaker{clock};
  std::ostringstream out;
  std::ostringstream err;
  std::map<std::string, std::string> env;
  // Makes the line behind a port's device name; the default refuses every device.
  std::function<std::unique_ptr<platform::SerialLine>(const std::string&, std::string&)> lines =
      [](const std::string& device, std::string& error) {
        error = device + ": no such device in this test";
        return std::unique_ptr<platform::SerialLine>();
      };

  platform::Pc pc{
      clock,
      console,
      speaker,
      out,
      err,
      [this](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
      },
      [this](const std::string& device, std::string& error) { return lines(device, error); },
      nullptr};
};

}  // namespace kt7::test
