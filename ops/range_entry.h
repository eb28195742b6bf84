#pragma once
// The address range of an operation that moves data: ROM start, ROM end and buffer start, with
// their checks and the confirmation, or the stored range when the operation runs unattended.
#include <cstdint>

namespace kt7 {

struct Kt7;

// 0 with the three values filled, -1 when the operator left the start field with Esc. An
// interactive entry that is confirmed becomes the stored range.
int enterRange(Kt7& kt, std::int32_t& start, std::int32_t& end, std::int32_t& bufferStart);

// The highest buffer address a range touches, as the engines walk it.
std::int64_t lastBufferAddress(const Kt7& kt, std::int64_t start, std::int64_t end,
                               std::int64_t bufferStart);

// The fields the ROM range entry shares with this one: a label and its value at (row, 4), the
// value alone at column 26, and a value taken from the operator (false on Esc) or, unattended,
// from the stored range.
void showRangeField(Kt7& kt, int row, const char* label, std::int32_t value);
void showRangeValue(Kt7& kt, int row, std::int32_t value);
bool takeRangeValue(Kt7& kt, int row, bool unattended, std::int32_t stored, std::int32_t& value);

// The last step of both entries: "Are you sure?" under the fields (row 8, column 4), asked only
// when the range was typed. kTaken for Y (and, unattended, without a question); kBack for Esc,
// which goes back to the last field; kRestart for N, which starts again at the first.
enum class RangeAnswer { kTaken, kBack, kRestart };
RangeAnswer confirmRange(Kt7& kt, bool unattended);

}  // namespace kt7
