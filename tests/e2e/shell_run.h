#pragma once
// The built kt7 run from a shell in a temporary directory of its own (also its TMP), without a
// terminal: standard input from /dev/null, both outputs kept.
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/kt7_on_terminal.h"

namespace kt7::e2e {

// A command line run from a shell, with its standard output, error and exit code.
struct Shell {
  int exitCode;
  std::string out;
  std::string err;
};

inline Shell runShell(const std::string& command, const TempDir& tmp) {
  std::string out = tmp.path + "/out.txt", err = tmp.path + "/err.txt";
  std::string line = "cd " + tmp.path + " && TMP=" + tmp.path + " " + command + " </dev/null >" +
                     out + " 2>" + err;
  int status = std::system(line.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  Shell shell{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return shell;
}

// What a run without a key source says when it ends at a wait for a key.
inline const std::string kNoKeySource =
    "kt7: the program waited for a key, but standard input is not a terminal (keys cannot come "
    "from a pipe or a file); the run ends with exit code 3\n";

}  // namespace kt7::e2e
