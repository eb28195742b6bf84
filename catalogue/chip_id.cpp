#include "catalogue/chip_id.h"

#include <cctype>

#include "core/kt7.h"
#include "core/protocol_words.h"
#include "link/command_link.h"

namespace kt7 {

std::string normaliseId(std::string s) {
  if (s.size() < 6) return s;
  s.resize(6);
  // The programmer may answer in either case; every comparison below is of upper-case digits.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool keepsHighByte = (s.starts_with("0401") && s.compare(4, 2, "A4") != 0) ||
                       s.starts_with("8911") || s.starts_with("8922");
  if (!keepsHighByte) s[2] = s[3] = '0';
  for (const char* low : {"0401B0", "040134", "0101B0", "010134"})
    if (s == low) s[2] = s[3] = '0';
  return s;
}

int readChipId(Kt7& kt, std::string& id) {
  id.clear();
  char reply[kReplySize];
  if (sendCommand(kt, protocol::kReadId) != 0 || readReply(kt, reply) != 0) return -1;
  std::string text = reply;
  // The first character is the reply's own; an answer too short for six digits holds no ID.
  if (text.size() < 7) return 1;
  id = normaliseId(text.substr(1, 6));
  return 0;
}

}  // namespace kt7
