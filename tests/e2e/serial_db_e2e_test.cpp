// Serial numbers in PostgreSQL for the stations of several PCs, against a real server of the
// test's own: many stations at once never share a number, a station killed inside its
// transaction takes none and one killed holding a number leaves it reserved until it is
// released, a server restart fails chips openly and the stations go on, and a database that
// cannot be reached stops a station before any chip.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/headless_kt7.h"
#include "harness/postgres_server.h"
#include "harness/text_lines.h"
#include "production/data_digest.h"
#include "production/serial_db.h"

namespace kt7::e2e {
namespace {

using test::fieldsOf;
using test::linesOf;

using namespace std::chrono_literals;
using test::PostgresServer;

// One server for the whole suite: initdb takes seconds. Each test uses sequences of its own.
PostgresServer* server = nullptr;

class SerialDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new PostgresServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!server->available()) GTEST_SKIP() << "no PostgreSQL server: " << server->why();
  }
};

// The documented query (README "A production station"): every number of a sequence with its
// state, as "number state" lines.
std::vector<std::string> numbersOf(const std::string& sequence) {
  std::vector<std::string> rows;
  PGconn* c = PQconnectdb(server->uri().c_str());
  const char* params[] = {sequence.c_str()};
  PGresult* r = PQexecParams(
      c, "SELECT number, state, host, pid, at FROM kt7_numbers WHERE sequence = $1 ORDER BY number",
      1, nullptr, params, nullptr, nullptr, 0);
  for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
    rows.push_back(std::string(PQgetvalue(r, i, 0)) + " " + PQgetvalue(r, i, 1));
  PQclear(r);
  PQfinish(c);
  return rows;
}

std::string scalar(const std::string& sql) {
  PGconn* c = PQconnectdb(server->uri().c_str());
  PGresult* r = PQexec(c, sql.c_str());
  std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                          ? PQgetvalue(r, 0, 0)
                          : "(" + std::string(PQerrorMessage(c)) + ")";
  PQclear(r);
  PQfinish(c);
  return value;
}

// A job for an 8 KiB part whose numbers are in the database under the job's name.
struct DbLine {
  DbLine(const std::string& name, const std::string& uri) {
    std::string image(0x2000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 3 + 1);
    std::ofstream(tmp.path + "/fw.bin", std::ios::binary) << image;
    const std::string sha =
        digestOf(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()).sha256;
    std::ofstream(tmp.path + "/line.job")
        << "name = \"" << name << "\"\npart = \"Am27C64A\"\nimage = \"fw.bin\"\n"
        << "image_sha256 = \"" << sha << "\"\nflow = \"P\"\ncheck_id = true\n"
        << "serial = \"1FF0,1000,4,le\"\nserial_db = \"" << uri << "\"\n"
        << "log = \"chips.csv\"\nreport = \"reports/{host}-{pid}-{chip}.json\"\n"
        << "operator_may = [\"station\"]\n";
  }
  TempDir tmp;
};

const std::string kSim = "--sim=clock=virtual,chip=Am27C64A,inserts=blank";

// A database that cannot be used stops the station with the reason, exit code 2, before any
// port is opened (the port named here does not exist) and before any chip.
TEST_F(SerialDb, RefusesWhatCannotBeReachedBeforeAnyChip) {
  struct Case {
    const char* name;
    std::string uri;
    const char* reason;
  };
  const Case cases[] = {
      {"bad URI", "postgresql://postgres@/postgres?host=/tmp&sslmode=sometimes", "sslmode"},
      {"wrong password", server->uri("not-the-password"), "password authentication failed"},
      {"missing server", server->missingServerUri(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbLine line("refusals", c.uri);
    HeadlessKt7 kt7(line.tmp, {"KT7_COM1=" + line.tmp.path + "/no-such-port"},
                    {"--job=line.job", "--count=1", "--no-prompt"});
    ASSERT_EQ(kt7.waitForExit(60s), 2) << kt7.err();
    EXPECT_TRUE(kt7.err().starts_with("kt7: the serial database cannot be used: ")) << kt7.err();
    EXPECT_NE(kt7.err().find(c.reason), std::string::npos) << kt7.err();
    EXPECT_FALSE(std::filesystem::exists(line.tmp.path + "/chips.csv"));
  }
}

// Eight stations of 25 chips at once on one sequence: 200 numbers, each once, none skipped, and
// every chip's record in the database.
TEST_F(SerialDb, EightStationsTakeEachNumberOnce) {
  DbLine line("eight stations", server->uri());
  std::vector<std::unique_ptr<HeadlessKt7>> stations;
  std::vector<std::unique_ptr<TempDir>> homes;
  for (int s = 1; s <= 8; ++s) {
    homes.push_back(std::make_unique<TempDir>());
    stations.push_back(std::make_unique<HeadlessKt7>(
        *homes.back(), std::vector<std::string>{},
        std::vector<std::string>{kSim, "--job=" + line.tmp.path + "/line.job", "--count=25",
                                 "--no-prompt", "--station=s" + std::to_string(s)}));
  }
  for (auto& s : stations) EXPECT_EQ(s->waitForExit(180s), 0) << s->err();
  const std::vector<std::string> log = linesOf([&] {
    std::ifstream in(line.tmp.path + "/chips.csv");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }());
  ASSERT_EQ(log.size(), 201u);
  std::set<std::uint64_t> serials;
  for (std::size_t i = 1; i < log.size(); ++i) {
    const std::vector<std::string> f = fieldsOf(log[i]);
    ASSERT_EQ(f.size(), 12u) << log[i];
    EXPECT_EQ(f[10], "ok") << log[i];
    EXPECT_TRUE(serials.insert(std::stoull(f[7])).second) << "twice: " << f[7];
  }
  EXPECT_EQ(*serials.begin(), 1000u);
  EXPECT_EQ(*serials.rbegin(), 1199u);
  const std::vector<std::string> numbers = numbersOf("eight stations");
  ASSERT_EQ(numbers.size(), 200u);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    EXPECT_EQ(numbers[i], std::to_string(1000 + i) + " used");
  EXPECT_EQ(scalar("SELECT count(DISTINCT station) FROM kt7_chips WHERE job = 'eight stations' "
                   "AND report->>'result' = 'ok'"),
            "8");
  EXPECT_EQ(scalar("SELECT count(*) FROM kt7_chips WHERE job = 'eight stations'"), "200");
}

// Takes a number in a child process that is killed inside `when`: before the commit, or after
// it while it holds the number. The child's pid.
pid_t killedTaking(bool afterCommit) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    std::string error;
    std::uint64_t n = 0;
    auto signalAndWait = [&] {
      if (write(ready[1], "x", 1) != 1) _exit(1);
      pause();
    };
    takeSerialFromDb(server->uri(), "kt7", "1FF0,4,le", 1, n, error,
                     afterCommit ? std::function<void()>{} : signalAndWait);
    if (afterCommit) signalAndWait();
    _exit(0);
  }
  close(ready[1]);
  char c;
  if (read(ready[0], &c, 1) != 1) return -1;
  close(ready[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return pid;
}

std::uint64_t take() {
  std::uint64_t n = 0;
  std::string error;
  EXPECT_TRUE(takeSerialFromDb(server->uri(), "kt7", "1FF0,4,le", 1, n, error)) << error;
  return n;
}

TEST_F(SerialDb, AStationKilledInItsTransactionTakesNothingAndOneHoldingANumberKeepsIt) {
  std::string error;
  ASSERT_TRUE(prepareSerialDb(server->uri(), error)) << error;
  EXPECT_EQ(take(), 1u);
  // Killed before its commit: the transaction is gone with it, and number 2 is still to take.
  ASSERT_GT(killedTaking(false), 0);
  EXPECT_EQ(numbersOf("kt7"), std::vector<std::string>{"1 reserved"});
  // Killed holding number 2: it stays reserved, with the host and the process that took it.
  const pid_t holder = killedTaking(true);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(numbersOf("kt7"), (std::vector<std::string>{"1 reserved", "2 reserved"}));
  EXPECT_EQ(scalar("SELECT pid FROM kt7_numbers WHERE sequence = 'kt7' AND number = 2"),
            std::to_string(holder));
  EXPECT_EQ(take(), 3u);
  // Released only by the command for it; then given out first.
  TempDir tmp;
  {
    HeadlessKt7 kt7(tmp, {}, {"--serial-db=" + server->uri(), "--serial-release=2"});
    ASSERT_EQ(kt7.waitForExit(30s), 0) << kt7.err();
    EXPECT_EQ(kt7.out(), "kt7: serial number 2 of \"kt7\" is freed\n");
  }
  {
    HeadlessKt7 kt7(tmp, {}, {"--serial-db=" + server->uri(), "--serial-release=2"});
    EXPECT_EQ(kt7.waitForExit(30s), 1);
    EXPECT_NE(kt7.err().find("number 2 of \"kt7\" is not reserved"), std::string::npos)
        << kt7.err();
  }
  EXPECT_EQ(take(), 2u);
  EXPECT_EQ(take(), 4u);
  // A run that would write the sequence's numbers another way is refused.
  std::uint64_t n = 0;
  EXPECT_FALSE(takeSerialFromDb(server->uri(), "kt7", "1FF0,2,be", 1, n, error));
  EXPECT_NE(error.find("writes its numbers as 1FF0,4,le"), std::string::npos) << error;
}

// Without a job, --serial-db stands for --serial-file beside --serial: the sequence "kt7".
TEST_F(SerialDb, ABatchRunTakesItsNumberFromTheDatabase) {
  TempDir tmp;
  std::ofstream(tmp.path + "/fw.bin", std::ios::binary) << std::string(0x2000, '\x42');
  const std::size_t before = numbersOf("kt7").size();
  HeadlessKt7 kt7(tmp, {},
                  {"--sim=clock=virtual,chip=Am27C64A", "--serial=1FF0,1",
                   "--serial-db=" + server->uri(), "T=Am27C64A", "L=fw.bin", "P", "Q"});
  ASSERT_EQ(kt7.waitForExit(60s), 0) << kt7.err();
  const std::vector<std::string> numbers = numbersOf("kt7");
  ASSERT_EQ(numbers.size(), before + 1);
  EXPECT_TRUE(numbers.back().ends_with(" used")) << numbers.back();
}

// A chip whose verify finds other data than its good write sent has its number on it: spent,
// never given out again; a chip refused before its write takes none, and a number whose write
// failed before it reached the chip is freed and given to the next chip.
TEST_F(SerialDb, AChipWhoseVerifyFailsSpendsItsNumber) {
  DbLine line("spent numbers", server->uri());
  HeadlessKt7 kt7(line.tmp, {},
                  {kSim + ",at=2/verifyfail=1FF1,at=3/id=1F0000,at=4/failat=10",
                   "--job=" + line.tmp.path + "/line.job", "--count=5", "--no-prompt"});
  ASSERT_EQ(kt7.waitForExit(120s), 0) << kt7.err();
  const std::vector<std::string> printed = linesOf(kt7.out());
  ASSERT_GE(printed.size(), 5u) << kt7.out();
  EXPECT_TRUE(printed[1].starts_with("chip 2: FAIL verify failed")) << printed[1];
  EXPECT_EQ(numbersOf("spent numbers"),
            (std::vector<std::string>{"1000 used", "1001 spent", "1002 used"}));
  EXPECT_EQ(scalar("SELECT report->'serial'->>'state' FROM kt7_chips WHERE job = 'spent numbers' "
                   "AND serial = 1001"),
            "spent");
  EXPECT_EQ(scalar("SELECT reason FROM kt7_chips WHERE job = 'spent numbers' AND serial = 1001"),
            "verify failed");
  EXPECT_EQ(scalar("SELECT count(*) FROM kt7_chips WHERE job = 'spent numbers' AND serial = 1002"),
            "2");
}

// Waits until `kt7` has printed `lines` lines.
bool awaitLines(HeadlessKt7& kt7, std::size_t lines) {
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (linesOf(kt7.out()).size() < lines) {
    if (std::chrono::steady_clock::now() > end || kt7.waitForExit(0ms)) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Two stations while the server is stopped and started again: the chips meanwhile fail openly
// and take no number, no number is given twice, and the stations go on once it is back.
TEST_F(SerialDb, TwoStationsGoOnAfterTheServerRestarts) {
  signal(SIGPIPE, SIG_IGN);
  DbLine line("restart", server->uri());
  std::vector<std::unique_ptr<TempDir>> homes;
  std::vector<std::unique_ptr<HeadlessKt7>> stations;
  for (int s = 1; s <= 2; ++s) {
    homes.push_back(std::make_unique<TempDir>());
    stations.push_back(std::make_unique<HeadlessKt7>(
        *homes.back(), std::vector<std::string>{},
        std::vector<std::string>{kSim, "--job=" + line.tmp.path + "/line.job",
                                 "--station=s" + std::to_string(s)},
        true));
  }
  auto chips = [&](int n, std::size_t until) {
    for (auto& s : stations)
      for (int i = 0; i < n; ++i) s->input("\n");
    for (auto& s : stations) ASSERT_TRUE(awaitLines(*s, until)) << s->out() << s->err();
  };
  chips(5, 5);
  ASSERT_TRUE(server->stop());
  chips(2, 7);
  ASSERT_TRUE(server->start()) << server->log();
  chips(18, 25);
  for (auto& s : stations) {
    s->input("");
    EXPECT_EQ(s->waitForExit(60s), 0) << s->err();
    const std::vector<std::string> printed = linesOf(s->out());
    for (std::size_t i = 0; i < 25; ++i) {
      const bool down = i == 5 || i == 6;
      EXPECT_TRUE(printed[i].starts_with("chip " + std::to_string(i + 1) +
                                         (down ? ": FAIL refused" : ": PASS")))
          << printed[i];
    }
    EXPECT_NE(s->err().find("the serial database cannot be used"), std::string::npos);
  }
  // 23 chips passed on each: numbers 1000 to 1045, each once, all used.
  const std::vector<std::string> numbers = numbersOf("restart");
  ASSERT_EQ(numbers.size(), 46u);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    EXPECT_EQ(numbers[i], std::to_string(1000 + i) + " used");
  // The chips refused while the server was away are in the log, not in the database.
  EXPECT_EQ(scalar("SELECT count(*) FROM kt7_chips WHERE job = 'restart'"), "46");
}

}  // namespace
}  // namespace kt7::e2e
