#pragma once
// A PostgreSQL server of the test's own: initdb and the server run as the "postgres" user in a
// temporary folder that user owns, listening only on a Unix socket there, with a password; it is
// stopped and the folder removed when the test is done. Needs root (to act as "postgres") and
// Debian's postgresql package; available() says whether it could start, and why not.
#include <glob.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kt7::test {

class PostgresServer {
 public:
  static constexpr const char* kPassword = "kt7-secret";

  PostgresServer() {
    if (::geteuid() != 0) {
      why_ = "the tests are not run as root";
      return;
    }
    const passwd* pw = ::getpwnam("postgres");
    if (pw == nullptr) {
      why_ = "there is no postgres user (apt-get install postgresql)";
      return;
    }
    glob_t found{};
    if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
      bin_ = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
    globfree(&found);
    if (bin_.empty()) {
      why_ = "there is no initdb (apt-get install postgresql)";
      return;
    }
    char pattern[] = "/tmp/kt7-pg-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    std::ofstream(dir_ + "/password") << kPassword << "\n";
    if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0 || ::chmod(dir_.c_str(), 0755) != 0 ||
        ::chown((dir_ + "/password").c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      why_ = "the server's folder cannot be given to postgres";
      return;
    }
    if (asPostgres({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "postgres",
                    "--auth=scram-sha-256", "--pwfile=" + dir_ + "/password", "-E", "UTF8"}) != 0) {
      why_ = "initdb failed";
      return;
    }
    if (!start()) why_ = "the server did not start: " + log();
  }
  ~PostgresServer() {
    if (!dir_.empty()) {
      if (running_) stop();
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool available() const { return why_.empty() && running_; }
  const std::string& why() const { return why_; }
  // The URI a station is given.
  std::string uri(const std::string& password = kPassword) const {
    return "postgresql://postgres:" + password + "@/postgres?host=" + dir_ + "&port=5432";
  }
  // A socket folder where no server is.
  std::string missingServerUri() const {
    return "postgresql://postgres:" + std::string(kPassword) + "@/postgres?host=" + dir_ +
           "/none&port=5432";
  }
  bool start() {
    running_ =
        asPostgres({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/log", "-w", "-t", "120",
                    "-o", "-k " + dir_ + " -c listen_addresses='' -p 5432", "start"}) == 0;
    return running_;
  }
  bool stop() {
    running_ = false;
    return asPostgres({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "-t", "120",
                       "stop"}) == 0;
  }
  std::string log() const {
    std::ifstream in(dir_ + "/log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

 private:
  // Runs `argv` as the postgres user, its output thrown away: the exit code.
  int asPostgres(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      FILE* null = std::fopen("/dev/null", "w");
      if (null != nullptr) {
        ::dup2(fileno(null), 1);
        ::dup2(fileno(null), 2);
      }
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string bin_, dir_, why_;
  bool running_ = false;
};

}  // namespace kt7::test
