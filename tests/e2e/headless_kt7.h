#pragma once
// The built kt7 as a headless child process of the test, in its temporary directory (also its
// TMP): standard input from /dev/null, its output and error into files there. The test can stop,
// continue or wait for it while it runs; it is killed if the test ends first.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/kt7_on_terminal.h"

extern char** environ;

namespace kt7::e2e {

class HeadlessKt7 {
 public:
  // `env` are NAME=value entries added to the test's environment. With `pipeInput`, standard
  // input is a pipe that input() writes to.
  HeadlessKt7(const TempDir& tmp, const std::vector<std::string>& env,
              const std::vector<std::string>& args, bool pipeInput = false)
      : out_(tmp.path + "/kt7-out.txt"), err_(tmp.path + "/kt7-err.txt") {
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec: another child started later must not hold this one's input open.
    if (pipeInput && pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    std::vector<std::string> environment = env;
    environment.push_back("TMP=" + tmp.path);
    environment.push_back("KT7_BEEP=off");
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<std::string> argv = {KT7_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(tmp.path.c_str()) != 0) _exit(127);
      int in = pipeInput ? pipeEnds[0] : ::open("/dev/null", O_RDONLY);
      if (pipeInput) close(pipeEnds[1]);
      int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> a, e;
      for (auto& s : argv) a.push_back(s.data());
      for (auto& s : environment) e.push_back(s.data());
      a.push_back(nullptr);
      e.push_back(nullptr);
      execve(a[0], a.data(), e.data());
      _exit(127);
    }
    if (pipeInput) {
      close(pipeEnds[0]);
      input_ = pipeEnds[1];
    }
  }
  // Writes `text` to its standard input (with pipeInput); an empty text closes it.
  void input(const std::string& text) {
    if (input_ < 0) return;
    if (text.empty()) {
      close(input_);
      input_ = -1;
      return;
    }
    if (::write(input_, text.data(), text.size()) < 0) return;
  }
  ~HeadlessKt7() {
    if (input_ >= 0) close(input_);
    if (pid_ <= 0 || exitCode_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  HeadlessKt7(const HeadlessKt7&) = delete;
  HeadlessKt7& operator=(const HeadlessKt7&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) {
    if (pid_ > 0 && !exitCode_) kill(pid_, number);
  }
  // Its exit code once it has ended, within `timeout`; nothing while it still runs.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!exitCode_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return exitCode_;
  }
  std::string out() const { return slurp(out_); }
  std::string err() const { return slurp(err_); }

 private:
  static std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string out_, err_;
  int input_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

// Waits until the programmer has received a command line that begins with `prefix`: true; false
// when kt7 ended first or `timeout` passed.
template <class Sim>
bool awaitCommand(Sim& sim, HeadlessKt7& kt7, const std::string& prefix,
                  std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (sim.waitForCommand(prefix, std::chrono::milliseconds(200))) return true;
    if (kt7.waitForExit(std::chrono::milliseconds(0))) return false;
  }
  return false;
}

}  // namespace kt7::e2e
