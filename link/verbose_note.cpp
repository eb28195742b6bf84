/*
 * Writes flushed progress lines to the stream in kt.verbose, if set, and makes command text
 * printable: a carriage return becomes \x0D, while a backslash stays as it is.
 */
#include "link/verbose_note.h"

#include <cstdio>
#include <ostream>

#include "core/link_context.h"

namespace kt7 {

void noteVerbose(LinkContext& kt, const std::string& text) {
  if (kt.verbose) *kt.verbose << "kt7: " << text << '\n' << std::flush;
}

std::string printableCommand(const std::string& command) {
  std::string text;
  for (unsigned char c : command) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

}  // namespace kt7
