#pragma once
// A look at the processes the built kt7 runs as (a supervising parent and the program itself)
// through /proc.
#include <dirent.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/kt7_on_terminal.h"

namespace kt7::e2e {

// The fields of /proc/PID/stat after the command name: state, then the parent's id.
struct ProcessStat {
  char state = 0;
  pid_t parent = 0;
};

inline bool readStat(pid_t pid, ProcessStat& stat) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  rest >> stat.state >> stat.parent;
  return static_cast<bool>(rest);
}

// The processes whose parent is `pid`.
inline std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    pid_t candidate = static_cast<pid_t>(std::atoi(entry->d_name));
    ProcessStat stat;
    if (candidate > 0 && readStat(candidate, stat) && stat.parent == pid)
      children.push_back(candidate);
  }
  closedir(proc);
  return children;
}

// The process has ended (a zombie whose parent has not reaped it counts as ended).
inline bool processEnded(pid_t pid) {
  ProcessStat stat;
  return !readStat(pid, stat) || stat.state == 'Z' || stat.state == 'X';
}

// How many of the process's open files are spill or temporary files in `dir`.
inline int openTempFiles(pid_t pid, const std::string& dir) {
  int count = 0;
  std::error_code error;
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with(dir + "/$TMP")) ++count;
  }
  return count;
}

}  // namespace kt7::e2e
