// Chip images and saved files as bytes, for the end-to-end tests that compare what kt7 left
// with what it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kt7::e2e {

// Bytes that differ from address to address (a shifted or rotated copy cannot pass for them),
// the same for the same seed.
inline std::vector<char> randomBytes(std::size_t n, std::uint32_t seed) {
  std::vector<char> bytes(n);
  for (char& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// The whole file; empty when it is missing.
inline std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kt7::e2e
