#pragma once
// kt7-sim running as a process of its own, serving the simulated programmer on a
// pseudo-terminal to one program after another; killed when the test is done with it.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kt7::test {

class SimProcess {
 public:
  // Starts kt7-sim with `options` and reads the device it serves; device() is empty on failure.
  // With `logCommands` it reports the command lines it receives (waitForCommand).
  explicit SimProcess(const std::vector<std::string>& options, bool logCommands = false) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv = {const_cast<char*>(KT7_SIM_BINARY)};
      if (logCommands) argv.push_back(const_cast<char*>("--log"));
      for (const auto& o : options) argv.push_back(const_cast<char*>(o.c_str()));
      argv.push_back(nullptr);
      execv(KT7_SIM_BINARY, argv.data());
      _exit(127);
    }
    close(out[1]);
    char c;
    while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') device_ += c;
    if (logCommands)
      log_ = out[0];
    else
      close(out[0]);
  }
  ~SimProcess() {
    if (log_ >= 0) close(log_);
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  // Waits until the programmer has received a command line that begins with `prefix` (since
  // the last call), within `timeout`.
  bool waitForCommand(const std::string& prefix, std::chrono::milliseconds timeout) {
    return waitForLine(prefix, timeout).has_value();
  }
  // The same, with the whole line of the log.
  std::optional<std::string> waitForLine(const std::string& prefix,
                                         std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        if (line.starts_with(prefix)) return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (log_ < 0 || left.count() <= 0) return std::nullopt;
      pollfd p{log_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      ssize_t n = read(log_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  pid_t pid() const { return pid_; }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& device() const { return device_; }
  // Sends it a signal (SIGTERM ends it as an operator would).
  void signal(int number) {
    if (pid_ > 0 && !exited_) kill(pid_, number);
  }

  // Its exit status once it has ended by itself, within `timeout`; nothing otherwise.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string device_;
  int log_ = -1;  // the command lines it reports
  std::string pending_;
};

}  // namespace kt7::test
