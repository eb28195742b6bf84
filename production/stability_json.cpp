/*
 * Turns the findings of a repeated read into one JSON object: the two lists are built first, then
 * placed after the scalar counts. The ordered JSON type keeps keys in the order written here, so
 * moving a line changes the output's layout.
 */
#include "production/stability_json.h"

namespace kt7 {

nlohmann::ordered_json stabilityJson(const ReadStability& found) {
  using nlohmann::ordered_json;
  // Made an array explicitly, so that a read with no unstable bytes gives [] and not null.
  ordered_json unstable = ordered_json::array();
  // A byte for which no value was chosen keeps its "chosen" key, with null.
  for (const UnstableByte& u : found.unstable)
    unstable.push_back({{"device_address", u.deviceAddress},
                        {"buffer_address", u.bufferAddress},
                        {"chosen", u.chosen ? ordered_json(*u.chosen) : ordered_json(nullptr)},
                        {"readings", u.readings},
                        {"unstable_bits", u.unstableBits},
                        {"unsettled_bits", u.unsettledBits},
                        {"sums_varied", u.sumsVaried}});
  ordered_json quiet = ordered_json::array();
  for (const QuietPiece& q : found.quiet)
    quiet.push_back({{"device_start", q.deviceStart}, {"device_end", q.deviceEnd}});
  return {{"repeat", found.repeat},
          {"piece_bytes", found.pieceBytes},
          {"block_sums", found.sums},
          {"settled", found.settled},
          {"sums_asked", found.sumsAsked},
          {"pieces_read", found.piecesRead},
          {"readings", found.readings},
          {"bytes_read", found.bytesRead},
          {"ranges_read_whole", found.wholeRanges},
          {"unstable_bit_count", found.unstableBitCount},
          {"unstable", unstable},
          {"quiet_pieces", quiet}};
}

}  // namespace kt7
