#include "link/program_upload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/sim_rig.h"
#include "platform/unwind.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

using test::SimRig;
using test::TapLine;

// The bytes the PC sent after the header line and its carriage return, up to a link recovery:
// the image.
std::vector<TapLine::Byte> imageBytesSent(const SimRig& rig, const std::string& header) {
  const std::vector<TapLine::Byte>& sent = rig.tap->sent;
  std::string stream;
  for (const TapLine::Byte& b : sent) stream.push_back(static_cast<char>(b.value));
  std::size_t start = stream.find(header + "\r");
  if (start == std::string::npos) return {};
  std::vector<TapLine::Byte> image;
  for (std::size_t i = start + header.size() + 1; i < sent.size(); ++i) {
    if (rig.tap->firstBreakAt && sent[i].at >= *rig.tap->firstBreakAt) break;
    image.push_back(sent[i]);
  }
  return image;
}

TEST(UploadProgram, SendsTheWholeImageOfEachSelector) {
  struct Case {
    std::int16_t selector;
    const char* header;
    std::uint32_t size;
  };
  const Case cases[] = {
      {0xE7, "$02FF0404", 768},
      {0x16, "$01CF2020", 464},
      {0x6C, "$06211F1F", 1570},
      {0xB8, "$03CF2424", 976},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    SimRig rig;
    rig.fastLink();
    EXPECT_EQ(uploadProgram(rig.kt, c.selector), 0);
    EXPECT_EQ(rig.commands(), (std::vector<std::string>{"X02f", c.header}));
    ASSERT_EQ(rig.programmer->log().uploads.size(), 1u);
    const sim::UploadRecord& upload = rig.programmer->log().uploads[0];
    EXPECT_EQ(upload.bytes, c.size);
    EXPECT_EQ(upload.verdict, 'T');
    EXPECT_EQ(rig.link().CheckSum, upload.sum);
    std::vector<TapLine::Byte> image = imageBytesSent(rig, c.header);
    EXPECT_EQ(image.size(), c.size);
    // The programmer-side code fills the front; the tail is padding.
    EXPECT_NE(image.front().value, 0xFF);
    EXPECT_EQ(image.back().value, 0xFF);
    EXPECT_EQ(rig.tones(), 0);
  }
}

TEST(UploadProgram, WaitsWhileClearToSendIsHeldLow) {
  SimRig rig("cts=low");
  // The programmer never asserts CTS; after two seconds its carrier goes.
  rig.tap->carrierDropsAt = rig.clock.now() + 2'000'000'000;
  rig.keys.key(keyCodeOf('x'));  // closes "Comunication error occured!"
  EXPECT_EQ(uploadProgram(rig.kt, 0xE7), -1);
  EXPECT_GE(rig.clock.now(), *rig.tap->carrierDropsAt);
  EXPECT_TRUE(imageBytesSent(rig, "$02FF0404").empty());
  EXPECT_EQ(rig.programmer->log().count(sim::SimEventKind::kBreak), 1);
  EXPECT_EQ(rig.link().LinkSpeed, 9600);
  EXPECT_TRUE(rig.keys.exhausted());
}

TEST(UploadProgram, ARefusalMidwayStopsTheSendingAtOnce) {
  SimRig rig("uploadfail=100");
  rig.keys.key(keyCodeOf('x'));
  EXPECT_EQ(uploadProgram(rig.kt, 0xE7), -1);
  EXPECT_EQ(rig.programmer->log().uploads.at(0).bytes, 100u);
  EXPECT_EQ(rig.programmer->log().uploads.at(0).verdict, 'F');

  // The moment the "F" was taken in, nothing more went out.
  const std::vector<TapLine::Byte>& received = rig.tap->received;
  std::int64_t refusedAt = -1;
  for (std::size_t i = std::strlen("$02FF0404") + 1; i < received.size(); ++i)
    if (received[i].value == 'F') {
      refusedAt = received[i].at;
      break;
    }
  ASSERT_GE(refusedAt, 0);
  std::vector<TapLine::Byte> image = imageBytesSent(rig, "$02FF0404");
  EXPECT_GE(image.size(), 100u);
  EXPECT_LT(image.size(), 768u);
  for (const TapLine::Byte& b : image) EXPECT_LE(b.at, refusedAt);
}

TEST(UploadProgram, FailuresShowTheirMessageBeepAndWaitForAKey) {
  struct Case {
    const char* name;
    const char* options;
    const char* secondLine;
    // Image bytes sent: none without the echo; after a refusal only those already on their way.
    std::size_t fewest, most;
  };
  const Case cases[] = {
      {"wrong echo of the header", "refuse=$", "Pless any key.", 0, 0},
      {"image refused", "refuse=upload", "Press any key.", 0, 3},
      {"image refused midway", "uploadfail=10", "Press any key.", 10, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimRig rig(c.options);
    EXPECT_THROW(uploadProgram(rig.kt, 0xE7), platform::InputExhausted);
    EXPECT_EQ(rig.text(13, 4, 16), "Can not execute.");
    EXPECT_EQ(rig.text(14, 4, 14), c.secondLine);
    EXPECT_EQ(rig.tones(), 3);
    std::size_t sent = imageBytesSent(rig, "$02FF0404").size();
    EXPECT_GE(sent, c.fewest);
    EXPECT_LE(sent, c.most);
  }
}

// Clear-to-send that never comes: Esc ends the wait, and so does a silence where no key can come.
TEST(UploadProgram, TheWaitForClearToSendEndsOnEscOrSilence) {
  {
    SimRig rig("cts=low");
    rig.keys.after(3'000'000'000).key(kKeyEsc).key(keyCodeOf('x'));
    EXPECT_EQ(uploadProgram(rig.kt, 0xE7), -1);
    EXPECT_GE(rig.clock.now(), 3'000'000'000);
    EXPECT_EQ(rig.programmer->log().count(sim::SimEventKind::kBreak), 1);
    EXPECT_EQ(rig.link().LinkSpeed, 9600);
    EXPECT_TRUE(rig.keys.exhausted());
  }
  {
    SimRig rig("cts=low");
    rig.pc.env["KT7_SILENCE"] = "4";
    // The recovery's own key wait is what ends a run without keys.
    EXPECT_THROW(uploadProgram(rig.kt, 0xE7), platform::InputExhausted);
    EXPECT_GE(rig.clock.now(), 4'000'000'000);
    EXPECT_LT(rig.clock.now(), 5'000'000'000);
    EXPECT_EQ(rig.programmer->log().count(sim::SimEventKind::kBreak), 1);
    EXPECT_TRUE(imageBytesSent(rig, "$02FF0404").empty());
  }
}

TEST(UploadProgram, AnUnexpectedAnswerRecoversTheLink) {
  SimRig rig;
  rig.tap->stray = TapLine::Stray{std::strlen("$02FF0404") + 1 + 50, '?'};
  rig.keys.key(keyCodeOf('x'));
  EXPECT_EQ(uploadProgram(rig.kt, 0xE7), -1);
  EXPECT_EQ(rig.programmer->log().count(sim::SimEventKind::kBreak), 1);
  EXPECT_EQ(rig.tones(), 0);
  EXPECT_TRUE(rig.keys.exhausted());
}

TEST(UploadProgram, ASilentProgrammerFailsAfterTheLinkRecovery) {
  SimRig rig("silentfrom=$");
  rig.keys.key(keyCodeOf('x'));
  EXPECT_EQ(uploadProgram(rig.kt, 0xE7), -1);
  EXPECT_TRUE(imageBytesSent(rig, "$02FF0404").empty());
  EXPECT_EQ(rig.programmer->log().count(sim::SimEventKind::kBreak), 1);
}

}  // namespace
}  // namespace kt7
