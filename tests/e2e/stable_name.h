#pragma once
// A stable name for a serial line, as a udev rule or /dev/serial/by-id gives an adapter: a
// symbolic link that a new programmer takes over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kt7::e2e {

// Points `link` at `target` in one step, as a udev rule renames a device node: a reader never
// finds the name missing.
inline void pointLink(const std::string& link, const std::string& target) {
  const std::string next = link + ".next";
  ASSERT_EQ(symlink(target.c_str(), next.c_str()), 0);
  ASSERT_EQ(std::rename(next.c_str(), link.c_str()), 0);
}

}  // namespace kt7::e2e
