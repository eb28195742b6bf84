#include "production/data_digest.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "buffer/buffer_store.h"
#include "core/kt7.h"
#include "ops/byte_lanes.h"

namespace kt7 {

struct DigestBuilder::Context {
  EVP_MD_CTX* sha = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(sha); }
};

DigestBuilder::DigestBuilder() : context_(std::make_unique<Context>()), crc_(crc32(0L, Z_NULL, 0)) {
  EVP_DigestInit_ex(context_->sha, EVP_sha256(), nullptr);
}

DigestBuilder::~DigestBuilder() = default;

void DigestBuilder::add(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  EVP_DigestUpdate(context_->sha, bytes, count);
  // zlib takes a 32-bit length; the pieces here are far smaller.
  crc_ = crc32(crc_, bytes, static_cast<uInt>(count));
  bytes_ += static_cast<std::int64_t>(count);
}

DataDigest DigestBuilder::finish() {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->sha, sum, &length);
  DataDigest d;
  d.bytes = bytes_;
  d.crc32 = static_cast<std::uint32_t>(crc_);
  static const char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    d.sha256 += kHex[sum[i] >> 4];
    d.sha256 += kHex[sum[i] & 15];
  }
  return d;
}

DataDigest digestOf(const std::uint8_t* bytes, std::size_t count) {
  DigestBuilder builder;
  builder.add(bytes, count);
  return builder.finish();
}

namespace {

constexpr int kPiece = 4096;

}  // namespace

DataDigest digestOfBuffer(const Kt7& kt, std::int64_t first, std::int64_t last) {
  DigestBuilder builder;
  std::uint8_t piece[kPiece];
  for (std::int64_t at = first; at <= last; at += kPiece) {
    int n = static_cast<int>(std::min<std::int64_t>(kPiece, last - at + 1));
    readBufferBytes(kt, at, piece, n);
    builder.add(piece, static_cast<std::size_t>(n));
  }
  return builder.finish();
}

DataDigest digestOfStep(const Kt7& kt, const ChipStep& step) {
  std::int64_t end = step.end;
  if (kt.device.WordDevice) end |= 1;
  const LaneWalk walk = laneWalk(kt.device, step.start, end, step.bufferStart);
  DigestBuilder builder;
  // The lanes are read a piece of the buffer at a time and picked out of it.
  std::uint8_t piece[kPiece];
  std::vector<std::uint8_t> lanes;
  lanes.reserve(kPiece);
  std::int64_t pieceStart = -1;
  for (std::int64_t addr = walk.first; addr <= walk.last; addr = nextLaneAddress(walk, addr)) {
    if (pieceStart < 0 || addr >= pieceStart + kPiece) {
      pieceStart = addr;
      readBufferBytes(kt, pieceStart, piece,
                      static_cast<int>(std::min<std::int64_t>(kPiece, walk.last - addr + 1)));
    }
    lanes.push_back(piece[addr - pieceStart]);
    if (lanes.size() == kPiece) {
      builder.add(lanes.data(), lanes.size());
      lanes.clear();
    }
  }
  builder.add(lanes.data(), lanes.size());
  return builder.finish();
}

std::string crcText(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

}  // namespace kt7
