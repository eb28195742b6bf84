/*
 * Each call opens a connection through connect(), sends its statements through run() or exec(),
 * and closes the connection on return. A step that fails fills `error` and makes the call return
 * false at once. prepareSerialDb() and takeSerialFromDb() need several statements to hold
 * together, so they wrap them in a Transaction, whose destructor rolls back on such an early
 * return. settleSerialInDb() and recordChipInDb() send one statement, which PostgreSQL commits by
 * itself. The tables must exist before numbers or chips are written, so prepareSerialDb() comes
 * first.
 */
#include "production/serial_db.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "production/station_log.h"

namespace kt7 {
namespace {

// Serialises the creation of the tables between stations that start at the same moment.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7031)";

// libpq wants PQfinish even for a connection that failed, so connect() can return early and leave
// the freeing to this.
struct ConnectionCloser {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClearer {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The URI with a time limit of our own on connecting, so that a server that does not answer
// ends in a clear error, not a hang.
Connection connect(const std::string& uri, std::string& error) {
  // libpq would take a `dbname` without this prefix as a plain database name or as key=value
  // settings.
  if (!uri.starts_with("postgresql://") && !uri.starts_with("postgres://")) {
    error = "the serial database " + uri + ": not a postgresql:// URI";
    return nullptr;
  }
  // The 1 passed below lets `dbname` hold a whole URI. libpq goes by the last value of a setting,
  // so the entries after it win over a connect_timeout or application_name in the URI.
  const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
  const char* values[] = {uri.c_str(), "10", "kt7", nullptr};
  Connection c(PQconnectdbParams(keys, values, 1));
  if (!c || PQstatus(c.get()) != CONNECTION_OK) {
    error = "the serial database cannot be used: " +
            (c ? trimmed(PQerrorMessage(c.get())) : std::string("out of memory"));
    return nullptr;
  }
  // Its notices (a table that exists already) are not for the operator.
  PQsetNoticeProcessor(
      c.get(), [](void*, const char*) {}, nullptr);
  return c;
}

// Runs `sql` with text parameters: the result, or nullptr with `error` set.
Result run(PGconn* c, const char* sql, const std::vector<std::string>& params, std::string& error) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  // No parameter types are given, so the server infers them from the statement, and the final 0
  // asks for results as text. PQexecParams takes one statement at a time, which is why
  // kCreateTables is a list.
  Result r(PQexecParams(c, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0));
  const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  // A SELECT that finds no row is PGRES_TUPLES_OK too, so a caller that may get none has to look
  // at PQntuples.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    error = "the serial database: " + trimmed(PQerrorMessage(c));
    return nullptr;
  }
  return r;
}

bool exec(PGconn* c, const char* sql, const std::vector<std::string>& params, std::string& error) {
  return run(c, sql, params, error) != nullptr;
}

// A transaction that rolls back unless committed.
class Transaction {
 public:
  // `c` must outlive this object: the callers declare the connection first, so the rollback runs
  // before PQfinish.
  Transaction(PGconn* c, std::string& error) : c_(c) { open_ = exec(c, "BEGIN", {}, error); }
  ~Transaction() {
    if (open_) PQclear(PQexec(c_, "ROLLBACK"));
  }
  bool open() const { return open_; }
  bool commit(std::string& error) {
    // Cleared before the COMMIT, so the destructor sends no ROLLBACK whatever the answer.
    // PostgreSQL answers a COMMIT after a failed statement by rolling back, without an error, so
    // callers must return on the first failure and not get here.
    open_ = false;
    return exec(c_, "COMMIT", {}, error);
  }

 private:
  PGconn* c_;
  bool open_ = false;
};

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

// The order counts: kt7_numbers refers to kt7_sequences, so that table has to be there first.
const char* const kCreateTables[] = {
    "CREATE TABLE kt7_sequences (name text PRIMARY KEY, next bigint NOT NULL, "
    "format text NOT NULL)",
    "CREATE TABLE kt7_numbers (sequence text NOT NULL REFERENCES kt7_sequences (name), "
    "number bigint NOT NULL, state text NOT NULL CHECK (state IN ('reserved', 'used', 'spent', "
    "'freed')), host text NOT NULL, pid integer NOT NULL, at timestamptz NOT NULL DEFAULT now(), "
    "PRIMARY KEY (sequence, number))",
    "CREATE TABLE kt7_chips (id bigserial PRIMARY KEY, at timestamptz NOT NULL, host text, "
    "station text, operator text, job text, job_sha256 text, part text, serial bigint, "
    "image_sha256 text, written_sha256 text, result text NOT NULL, reason text, report jsonb)",
    "INSERT INTO kt7_schema (version) VALUES (1)",
};

}  // namespace

bool prepareSerialDb(const std::string& uri, std::string& error) {
  Connection c = connect(uri, error);
  if (!c) return false;
  Transaction t(c.get(), error);
  // The lock comes first and lasts until the transaction ends: a second station waits here, then
  // finds the version row and creates nothing.
  if (!t.open() || !exec(c.get(), kSchemaLock, {}, error) ||
      !exec(c.get(), "CREATE TABLE IF NOT EXISTS kt7_schema (version integer NOT NULL)", {}, error))
    return false;
  Result version = run(c.get(), "SELECT max(version) FROM kt7_schema", {}, error);
  if (!version) return false;
  // max() over an empty table gives one row holding NULL, so row 0 is there to read, and NULL
  // means that the tables are still to be made.
  if (PQgetisnull(version.get(), 0, 0)) {
    for (const char* sql : kCreateTables)
      if (!exec(c.get(), sql, {}, error)) return false;
  } else if (const int found = std::stoi(PQgetvalue(version.get(), 0, 0));
             found > kSerialDbSchema) {
    error = "the serial database holds the tables of a newer kt7 (schema " + std::to_string(found) +
            "; this kt7 knows " + std::to_string(kSerialDbSchema) + ")";
    return false;
  }
  return t.commit(error);
}

bool takeSerialFromDb(const std::string& uri, const std::string& sequence,
                      const std::string& format, std::uint64_t first, std::uint64_t& number,
                      std::string& error, const std::function<void()>& inTransaction) {
  Connection c = connect(uri, error);
  if (!c) return false;
  Transaction t(c.get(), error);
  if (!t.open()) return false;
  const std::string firstText = std::to_string(first);
  // Makes the row on the sequence's first use, so that there is one to lock below; a later failure
  // rolls it back too.
  if (!exec(c.get(),
            "INSERT INTO kt7_sequences (name, next, format) VALUES ($1, $2, $3) "
            "ON CONFLICT (name) DO NOTHING",
            {sequence, firstText, format}, error))
    return false;
  // The sequence's row lock: every station taking from it waits here for the one before.
  Result seq = run(c.get(), "SELECT next, format FROM kt7_sequences WHERE name = $1 FOR UPDATE",
                   {sequence}, error);
  if (!seq) return false;
  if (format != PQgetvalue(seq.get(), 0, 1)) {
    error = "the serial database's sequence \"" + sequence + "\" writes its numbers as " +
            PQgetvalue(seq.get(), 0, 1) + ", not " + format;
    return false;
  }
  const std::string host = hostName(), pid = std::to_string(::getpid());
  // Asked only once the row lock is held, so two stations cannot pick the same freed number. One
  // below `first` is passed over and stays freed.
  Result freed = run(c.get(),
                     "SELECT number FROM kt7_numbers WHERE sequence = $1 AND state = 'freed' "
                     "AND number >= $2 ORDER BY number LIMIT 1",
                     {sequence, firstText}, error);
  if (!freed) return false;
  std::string taken;
  if (PQntuples(freed.get()) == 1) {
    taken = PQgetvalue(freed.get(), 0, 0);
    if (!exec(c.get(),
              "UPDATE kt7_numbers SET state = 'reserved', host = $3, pid = $4, at = now() "
              "WHERE sequence = $1 AND number = $2",
              {sequence, taken, host, pid}, error))
      return false;
  } else {
    const std::uint64_t next = std::stoull(PQgetvalue(seq.get(), 0, 0));
    // With next 1003 and `first` 1000 this takes 1003 and next becomes 1004; with `first` 2000 it
    // takes 2000, next becomes 2001, and 1003 to 1999 are skipped.
    taken = std::to_string(next > first ? next : first);
    if (!exec(c.get(), "UPDATE kt7_sequences SET next = $2::bigint + 1 WHERE name = $1",
              {sequence, taken}, error) ||
        !exec(c.get(),
              "INSERT INTO kt7_numbers (sequence, number, state, host, pid) "
              "VALUES ($1, $2, 'reserved', $3, $4)",
              {sequence, taken, host, pid}, error))
      return false;
  }
  if (inTransaction) inTransaction();
  if (!t.commit(error)) return false;
  // Set only after the commit: before it, the number could still be rolled back and go to another
  // station.
  number = std::stoull(taken);
  return true;
}

bool settleSerialInDb(const std::string& uri, const std::string& sequence, std::uint64_t number,
                      const std::string& state, std::string& error) {
  Connection c = connect(uri, error);
  if (!c) return false;
  // The condition on the state means that only a number still held can be settled. Host and
  // process are not compared, so releaseSerialInDb() can free a number that another station held.
  Result r = run(c.get(),
                 "UPDATE kt7_numbers SET state = $3, at = now() "
                 "WHERE sequence = $1 AND number = $2 AND state = 'reserved'",
                 {sequence, std::to_string(number), state}, error);
  if (!r) return false;
  // PQcmdTuples gives the count of changed rows as text; the primary key keeps it to 0 or 1.
  if (std::string(PQcmdTuples(r.get())) != "1") {
    error = "the serial database: number " + std::to_string(number) + " of \"" + sequence +
            "\" is not reserved";
    return false;
  }
  return true;
}

bool releaseSerialInDb(const std::string& uri, const std::string& sequence, std::uint64_t number,
                       std::string& error) {
  return settleSerialInDb(uri, sequence, number, "freed", error);
}

bool recordChipInDb(const std::string& uri, const ChipRecordRow& row, std::string& error) {
  Connection c = connect(uri, error);
  if (!c) return false;
  const StationLogLine& l = row.line;
  const std::string at = utcText(l.utcMs);
  // A chip without a serial number, or without a report, has NULL there.
  const char* sql =
      "INSERT INTO kt7_chips (at, host, station, operator, job, job_sha256, part, serial, "
      "image_sha256, written_sha256, result, reason, report) VALUES ($1, $2, $3, $4, $5, $6, $7, "
      "NULLIF($8, '')::bigint, $9, $10, $11, $12, NULLIF($13, '')::jsonb)";
  // The values go by position, $1 to $13, so their order must follow the column list. Only serial
  // and report turn from empty text into NULL; an empty reason is stored as empty text.
  return exec(c.get(), sql,
              {at, l.host, l.station, l.operatorName, l.job, l.jobSha256, l.part, l.serial,
               l.imageSha256, l.writtenSha256, l.result, l.reason, row.reportJson},
              error);
}

}  // namespace kt7
