#include "e2e/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace kt7::e2e {
namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

void writeAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 10);
    } else {
      return;
    }
  }
}

void applyEnv(const std::vector<std::string>& env) {
  setenv("TERM", "xterm-256color", 1);
  for (const std::string& entry : env) {
    auto eq = entry.find('=');
    if (eq == std::string::npos)
      unsetenv(entry.c_str());
    else
      setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
  }
}

}  // namespace

std::string keys::kitty::character(char c) {
  return "\x1b[" + std::to_string(static_cast<int>(c)) + "u";
}

std::unique_ptr<PtyScreen> PtyScreen::spawn(const std::function<void()>& child,
                                            const PtyOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return nullptr;
  if (pid == 0) {
    applyEnv(options.env);
    child();
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<PtyScreen>(new PtyScreen(master, pid, options));
}

std::unique_ptr<PtyScreen> PtyScreen::start(const std::vector<std::string>& argv,
                                            const PtyOptions& options) {
  return spawn(
      [&argv] {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
      },
      options);
}

std::unique_ptr<PtyScreen> PtyScreen::startFunction(const std::function<int()>& body,
                                                    const PtyOptions& options) {
  return spawn(
      [&body] {
        int code = 126;
        try {
          code = body();
        } catch (...) {
        }
        _exit(code);
      },
      options);
}

PtyScreen::PtyScreen(int master, pid_t pid, const PtyOptions& options)
    : master_(master), pid_(pid), options_(options), screen_(options.rows, options.columns) {
  screen_.onReply([this](std::string_view reply) { writeAllTo(master_, reply); });
}

PtyScreen::~PtyScreen() {
  if (!exitStatus_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  close(master_);
}

void PtyScreen::send(std::string_view bytes) {
  writeAllTo(master_, bytes);
}

bool PtyScreen::pump(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  bool any = false;
  for (;;) {
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      consume(std::string_view(buffer, static_cast<std::size_t>(n)));
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: all read; EIO: the child's side is closed.
    if (n < 0 && errno == EIO && !any) {
      // Nothing more will come; do not let the caller's poll spin on it.
      pollfd idle{-1, 0, 0};
      poll(&idle, 0, timeoutMs < 5 ? timeoutMs : 5);
    }
    return any;
  }
}

void PtyScreen::update() {
  while (pump(0)) {
  }
}

bool PtyScreen::waitUntil(const std::function<bool()>& done, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  update();
  while (!done()) {
    if (msLeft(deadline) == 0) return false;
    pump(std::min(msLeft(deadline), 20));
  }
  return true;
}

bool PtyScreen::waitForText(int row, int col, std::string_view text, milliseconds timeout) {
  // The wanted text's length in cells: one per character.
  int cells = 0;
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  return waitUntil([&] { return screen_.text(row, col, cells) == text; }, timeout);
}

bool PtyScreen::waitForTextAnywhere(std::string_view text, milliseconds timeout) {
  return waitUntil([&] { return screen_.find(text) != 0; }, timeout);
}

bool PtyScreen::reap(int options) {
  if (exitStatus_) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, options);
  if (r != pid_) return false;
  endedBySignal_ = WIFSIGNALED(status);
  exitStatus_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return true;
}

std::optional<int> PtyScreen::waitForExit(milliseconds timeout) {
  if (!waitUntil([&] { return reap(WNOHANG); }, timeout)) return std::nullopt;
  update();  // what the child wrote last
  return exitStatus_;
}

void PtyScreen::signal(int sig) {
  kill(-pid_, sig);
}

void PtyScreen::resize(int rows, int columns) {
  update();
  screen_.resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the child
}

bool PtyScreen::restored() const {
  return !screen_.altScreen() && screen_.cursorVisible() && kittyStack_.empty() &&
         modifyOtherKeys_ == 0;
}

void PtyScreen::consume(std::string_view bytes) {
  output_ += bytes;
  // The keyboard sequences first: the kitty answer must go out before libvterm answers the
  // device attributes query that follows it.
  for (char c : bytes) {
    switch (scanState_) {
      case 0:
        if (c == '\x1b') scanState_ = 1;
        break;
      case 1:
        scanState_ = c == '[' ? 2 : c == '\x1b' ? 1 : 0;
        scanParams_.clear();
        break;
      default:
        if (c >= 0x20 && c <= 0x3F) {
          scanParams_ += c;
        } else {
          scanState_ = c == '\x1b' ? 1 : 0;
          if (c >= 0x40 && c <= 0x7E && !scanParams_.empty() && scanParams_[0] >= '<' &&
              scanParams_[0] <= '?')
            trackSequence(scanParams_[0], scanParams_.substr(1), c);
        }
        break;
    }
  }
  screen_.write(bytes);
}

void PtyScreen::trackSequence(char leader, const std::string& params, char final) {
  auto number = [](const std::string& s, int fallback) {
    return s.empty() ? fallback : std::atoi(s.c_str());
  };
  if (final == 'u') {
    if (leader == '?' && params.empty() && options_.kitty) {
      int flags = kittyStack_.empty() ? 0 : kittyStack_.back();
      writeAllTo(master_, "\x1b[?" + std::to_string(flags) + "u");
    } else if (leader == '>') {
      kittyStack_.push_back(number(params, 0));
    } else if (leader == '<') {
      for (int n = number(params, 1); n > 0 && !kittyStack_.empty(); --n) kittyStack_.pop_back();
    }
  } else if (final == 'm' && leader == '>') {
    // CSI > 4 ; level m sets modifyOtherKeys; CSI > 4 m resets it.
    auto semicolon = params.find(';');
    std::string resource = params.substr(0, semicolon);
    if (resource == "4")
      modifyOtherKeys_ =
          semicolon == std::string::npos ? 0 : number(params.substr(semicolon + 1), 0);
  }
}

}  // namespace kt7::e2e
