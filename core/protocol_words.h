#pragma once
// The words spoken on the line to the programmer: every command the PC sends and every letter
// the programmer answers with, named once for the link, the engines and the simulated firmware.
//
// A command is a line ended by carriage return, except the block-read letters, which go alone.
// Range commands carry start and end as six upper-case hexadecimal digits each after their
// letter. The programmer echoes a command it accepts; data travel raw, a byte per character.
// Data only, and the pure builders of the lines that take parameters: the simulator includes
// this header too, so it may include nothing of the program.
#include <cstdint>

namespace kt7::protocol {

// ---- Control characters ----
inline constexpr char kCr = 0x0D;   // ends every command line and every reply line
inline constexpr char kEnq = 0x05;  // the greeting and ping, a line of its own
inline constexpr char kAck = 0x06;  // the first character of the answer to the greeting
inline constexpr char kNak = 0x15;  // a greeting or command not taken (the simulator's faults)
inline constexpr char kStx = 0x02;  // the go-ahead for the data of a write or verify (or "Y")

// The greeting as a command line: ENQ alone.
inline constexpr char kGreeting[] = {kEnq, 0};

// ---- Settings of the programmer itself ----
inline constexpr char kSettingLetter = '@';  // the first letter of the three lines below
inline constexpr char kAskVersion[] = "@v";  // answered by the firmware version as one byte
// Block mode: "@b" alone for firmware 20, else followed by the byte block length minus one;
// taken when echoed.
inline constexpr char kBlockModeOn[] = "@b";
inline constexpr char kBlockModeOff[] = "@n";  // leaves block mode; no answer

// ---- Speed ----
// "X", the speed code as two upper-case hexadecimal digits, then "t" or "f".
inline constexpr char kSpeedChange = 'X';
inline constexpr char kSpeedTest = 't';    // switch, then send the pattern 0x00 to 0xFF
inline constexpr char kSpeedSwitch = 'f';  // switch after the line; no answer
// The programmer's speed codes.
inline constexpr int kSpeedCode9600 = 0x1F;  // its power-on speed, and after every break
inline constexpr int kSpeedCode19200 = 0x0F;
inline constexpr int kSpeedCode38400 = 0x07;
inline constexpr int kSpeedCode57600 = 0x05;
inline constexpr int kSpeedCode115200 = 0x02;

// ---- Device set-up ----
inline constexpr char kSetUp = 'T';          // + the parameter code; taken when echoed
inline constexpr char kUploadFollows = '&';  // after the code: a device-side program must follow
inline constexpr char kUploadImage = '$';    // + 8 hexadecimal digits: an image's header; echoed
inline constexpr char kReadId[] = "S";  // answered by a letter, maker (2) and device (4) digits
inline constexpr char kVerifyVoltages = 'P';  // + three verify-voltage letters; taken when echoed

// ---- Chip operations: a letter, start and end ----
inline constexpr char kWrite = 'W';       // the data follow after the go-ahead, paced by CTS
inline constexpr char kVerify = 'V';      // as kWrite, the programmer compares
inline constexpr char kRead = 'R';        // the data come after the PC's kGoAhead
inline constexpr char kBlankCheck = 'B';  // one verdict line after the PC's kGoAhead
inline constexpr char kErase = 'E';  // followed by kEraseSectors or kEraseChip on sector devices
inline constexpr char kEraseSectors[] = "s";  // erase the sectors of the range
inline constexpr char kEraseChip[] = "c";     // erase the whole device
inline constexpr char kProtect = '%';         // protect the sectors of the range
inline constexpr char kUnprotect = '&';       // unprotect them
inline constexpr char kBlockSum = 's';        // the 16-bit sum of one block of the chip
inline constexpr char kMoreSums[] = "c";      // after a block sum: more blocks follow
inline constexpr char kEndSums[] = "x";       // leaves the block sums; no answer
inline constexpr char kGoAhead[] = "Y";  // the PC's go-ahead after an echoed read or blank check

// ---- Block-mode read: single letters from the PC, no carriage return ----
inline constexpr char kNextBlock = 'g';   // the block came well: the next one
inline constexpr char kBlockAgain = 'n';  // the same block again
inline constexpr char kEndBlocks = 'e';   // the last block came well: the read ends
inline constexpr char kGiveUp = 'q';      // the read is given up

// ---- The programmer's letters, each the first character of a line unless said ----
inline constexpr char kWriteGoAhead = 'Y';  // the go-ahead for the data of a write or verify
inline constexpr char kDoneT = 'T';         // finished well; the rest of the line follows
inline constexpr char kDoneG = 'G';         // as kDoneT; after a block sum: its sum, to be compared
inline constexpr char kFailedF = 'F';     // failed, the reason follows; a block sum: cannot execute
inline constexpr char kFailedN = 'N';     // failed, the reason follows; a block sum: it differs
inline constexpr char kWriting = 'W';     // busy letters alone during a write ...
inline constexpr char kWritingToo = 'w';  // ... either case
inline constexpr char kVerifying = 'v';   // busy letter alone during a verify
inline constexpr char kEvent = 'e';       // alone: one region of an erase or protect done
inline constexpr char kRefused = '?';     // the simulator's answer to a line it does not know

// A letter that ends an operation well.
constexpr bool isDone(int c) {
  return c == kDoneT || c == kDoneG;
}
// A letter that ends an operation with a reason line.
constexpr bool isFailed(int c) {
  return c == kFailedF || c == kFailedN;
}
// One of the block-mode read's letters.
constexpr bool isBlockLetter(int c) {
  return c == kNextBlock || c == kBlockAgain || c == kEndBlocks || c == kGiveUp;
}

// A command line built from parameters, zero-terminated.
struct CommandText {
  char text[16];
};

// `value` as `digits` upper-case hexadecimal digits into `at`.
constexpr void putHex(char* at, unsigned value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i, value >>= 4) at[i] = kDigits[value & 0xF];
}

// "X", `code` as two upper-case hexadecimal digits, then kSpeedTest or kSpeedSwitch.
constexpr CommandText speedCommand(int code, char how) {
  CommandText c{};
  c.text[0] = kSpeedChange;
  putHex(c.text + 1, static_cast<unsigned>(code), 2);
  c.text[3] = how;
  return c;
}

// An image's header: "$", its last index (its size minus one) as four hexadecimal digits, then
// `value` twice as two.
constexpr CommandText uploadHeader(unsigned lastIndex, std::uint8_t value) {
  CommandText c{};
  c.text[0] = kUploadImage;
  putHex(c.text + 1, lastIndex, 4);
  putHex(c.text + 5, value, 2);
  putHex(c.text + 7, value, 2);
  return c;
}

// Block mode for `firmwareVersion` with blocks of `blockMask` + 1 bytes: "@b" alone for
// firmware 20, else followed by that byte.
constexpr CommandText blockModeCommand(int firmwareVersion, std::uint8_t blockMask) {
  CommandText c{};
  c.text[0] = kBlockModeOn[0];
  c.text[1] = kBlockModeOn[1];
  if (firmwareVersion != 20) c.text[2] = static_cast<char>(blockMask);
  return c;
}

}  // namespace kt7::protocol
