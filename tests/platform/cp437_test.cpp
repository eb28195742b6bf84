/*
 * Checks the code page 437 table one byte at a time, against iconv for the characters and against
 * the C library for their width. The fixture switches the thread to a UTF-8 locale first, because
 * iswprint and wcwidth answer by the current locale. What iconv returns is decoded to a code
 * point, and where that is not printable the screen's own glyph is expected instead.
 */
#include "platform/console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <string>

namespace kt7::platform {
namespace {

// The screen's own glyphs for the control codes, which a converter maps to controls.
const char32_t kControlGlyphs[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
const char32_t kDeleteGlyph = U'⌂';

// The length alone picks the form: C3 A9 has two bytes, so 0x03 << 6 | 0x29 gives U+00E9.
char32_t decodeUtf8(const std::string& s) {
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (s.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
}

struct CodePage437 : ::testing::Test {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  locale_t previous = nullptr;
  void SetUp() override {
    ASSERT_NE(utf8, locale_t{}) << "no C.UTF-8 locale";
    previous = uselocale(utf8);
  }
  void TearDown() override {
    // The old locale goes back first, since a locale still in use must not be freed.
    if (previous) uselocale(previous);
    if (utf8) freelocale(utf8);
  }
};

TEST_F(CodePage437, EveryByteMatchesIconvOrTheScreensGlyph) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    char in = static_cast<char>(b);
    char out[8] = {};
    char* inp = &in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1));
    // The length comes from outLeft, so byte 0 yields a string of one NUL, not an empty one.
    char32_t converted = decodeUtf8(std::string(out, sizeof out - outLeft));
    if (iswprint(static_cast<wint_t>(converted)))
      EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(b)), converted);
    else if (b < 0x20)
      EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(b)), kControlGlyphs[b]);
    else
      EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(b)), kDeleteGlyph);
  }
  iconv_close(cd);
}

// The renderer counts on one cell per character.
TEST_F(CodePage437, EveryCharacterTakesOneColumn) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(b)))), 1);
  }
}

}  // namespace
}  // namespace kt7::platform
