#include "production/station_loop.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <ostream>

#include "catalogue/device_catalogue.h"
#include "core/kt7.h"
#include "link/command_link.h"
#include "ops/operation_screen.h"
#include "platform/unwind.h"
#include "production/batch_failure.h"
#include "production/id_check.h"
#include "production/job_file.h"
#include "production/production_run.h"
#include "production/programmer_resync.h"
#include "production/report_name.h"
#include "production/selected_record.h"
#include "production/serial_db.h"
#include "production/serial_step.h"
#include "production/station_log.h"
#include "production/station_screen.h"
#include "screen/screen.h"

namespace kt7 {
namespace {

// Exit codes of a station run beside 0.
constexpr int kSetUpFailed = 1, kLinkFault = 3, kRecordFailed = 4;

// Why a chip failed, in the words the counters use: the operation that refused it.
std::string reasonOf(const FailureNote& f) {
  if (f.of == FailureOf::kLink) return "link fault";
  if (f.of == FailureOf::kOperation) {
    if (f.operation == "BLANK CHECK") return "not blank";
    if (f.operation == "WRITE") return "write failed";
    if (f.operation == "VERIFY") return "verify failed";
    return f.operation.empty() ? "failed" : f.operation + " failed";
  }
  return f.text.empty() ? "failed" : "refused";
}

struct Station {
  Kt7& kt;
  const StationSetup& setup;
  const StationHooks& hooks;
  const Job& job;
  StationTally tally;
  StartUpStep startUp;
  std::string endedBy;
  int exitCode = 0;
  std::optional<platform::Terminated> stoppedBy;  // the signal that ended the run in a chip
  bool goOn = false;  // the operator's Enter that brought the line back asks for the next chip
  // Why the programmer could not be brought in step after a failed chip; empty while it is.
  std::string outOfStep = {};

  // Keys come from the console: the operator is there to answer.
  bool operatorAtConsole() const { return !hooks.awaitLine && !setup.noPrompt; }

  // Enter or Esc from the console, the screen drawn with `notice`: true for Enter. While it
  // waits, the elapsed time and the chips per hour go on: the screen is drawn again each time
  // the elapsed second changes (the console's wait returns at least once a second).
  bool enterOrEsc(const std::string& notice = "") {
    flushKeys(kt);
    std::string shown = elapsedText(tally, kt.clock.now());
    for (;;) {
      while (!keyReady(kt)) {
        if (const std::string now = elapsedText(tally, kt.clock.now()); now != shown) {
          shown = now;
          draw(notice);
        }
        waitInput(kt);
      }
      const std::uint16_t key = readKey(kt);
      if ((key & 0xFF) == '\r') return true;
      if ((key & 0xFF) == 0x1B) return false;
    }
  }

  // After a hang-up: the station says the line is gone; each Enter tries to open it again, until
  // it is back (true) or the operator ends the run with Esc (false).
  bool lineBack() {
    std::string notice = "The line to the programmer is gone.";
    try {
      for (;;) {
        draw(notice);
        if (!enterOrEsc(notice)) return false;
        std::string why;
        if (hooks.reopenLine(kt, why)) return true;
        notice = "The line cannot be opened again: " + why;
      }
    } catch (const platform::InputExhausted&) {
      return false;
    }
  }

  int ofChips() const { return setup.count ? *setup.count : job.target; }

  void draw(const std::string& lineNotice = "") {
    StationView view;
    view.job = &job;
    view.tally = &tally;
    view.nowNs = kt.clock.now();
    view.nextChip = tally.tried() + 1;
    view.ofChips = ofChips();
    view.station = setup.who.station;
    view.operatorName = setup.who.operatorName;
    view.endedBy = endedBy;
    view.lineNotice = lineNotice;
    drawStationScreen(kt, view);
  }

  // The operator's answer to "Insert chip N": true for the next chip; false with endedBy set.
  bool awaitChip() {
    if (setup.count && tally.tried() >= *setup.count) {
      endedBy = std::to_string(*setup.count) + " chips done";
      return false;
    }
    if (job.target > 0 && tally.passed >= job.target) {
      endedBy = "target of " + std::to_string(job.target) + " reached";
      return false;
    }
    if (goOn) {
      goOn = false;
      return true;
    }
    draw();
    if (setup.noPrompt) return true;
    if (hooks.awaitLine) {
      if (hooks.awaitLine(kt)) return true;
      endedBy = "end of input";
      return false;
    }
    try {
      if (enterOrEsc()) return true;
      endedBy = "Esc";
      return false;
    } catch (const platform::InputExhausted&) {
      endedBy = "no more keys";
      return false;
    }
  }

  // The chip in the socket, from its ID check to its last word.
  ChipOutcome runChip(int number) {
    ChipOutcome chip;
    chip.number = number;
    chip.startedUtcMs = utcNowMs();
    kt.record.words.clear();
    kt.failure = {};
    kt.batchFailure.clear();
    // A new chip: its ID is read again before anything changes it.
    kt.selection.idChecked = false;
    // The last chip's ID is not this one's: a check that fails before its read shows none.
    if (job.checkId) kt.selection.idRead.clear();
    if (hooks.showMainScreen) hooks.showMainScreen(kt);
    bool ok = false;
    bool wrongId = false;
    bool checkingId = job.checkId;
    bool resync = false;
    try {
      if (job.checkId && checkChipId(kt) != 0) {
        // Another part only when an ID was read and compared; a set-up refused after the read
        // is a failure of its own.
        wrongId = (kt.failure.of != FailureOf::kLink || kt.failure.text.empty()) &&
                  !kt.selection.idRead.empty();
      } else {
        checkingId = false;
        kt.args = job.flow;
        kt.nextArg = 0;
        ok = hooks.runWords(kt);
      }
    } catch (const platform::InputExhausted&) {
      // A failure's box waited for a key that no one can give without a terminal: the chip
      // failed there, as a batch word would have.
      endProgress(kt, -1);
      endBatchWord(kt, true);
      ok = false;
      resync = true;
      // The refusal of another part's ID waits in its box too.
      wrongId = checkingId && kt.failure.of != FailureOf::kLink && !kt.selection.idRead.empty();
    } catch (const platform::Terminated& t) {
      // A signal ends the run in the middle of this chip: it failed, and is counted and
      // recorded before the run ends.
      endProgress(kt, -1);
      endBatchWord(kt, true);
      finishRecord(kt, false);
      chip.passed = false;
      chip.reason = "stopped";
      chip.failure = "signal " + std::to_string(t.signal) + " ended the run";
      collect(chip);
      stoppedBy = t;
      return chip;
    }
    // After a failure, data bytes that reached the programmer after it stopped draining them
    // would begin the next chip's first command, or, holding carriage returns, leave answers to
    // lines no one sent; the flow's own ping (cut short with its box, or made after the
    // operator's key) ends one line and reads one answer. After a link fault the station stops
    // anyway: one ping is the flow's last word.
    if (resync || !ok) {
      try {
        if (kt.failure.of == FailureOf::kLink) {
          if (resync) pingProgrammer(kt);
        } else if (!resyncProgrammer(kt)) {
          outOfStep = "the programmer gave no clean answer to the greeting after chip " +
                      std::to_string(number) + " failed";
        }
      } catch (const platform::Terminated& t) {
        stoppedBy = t;
      }
    }
    // A chip whose verify never came did not pass; one written and verified is settled already.
    settleChip(kt, ok);
    chip.passed = ok;
    // An answer that held no ID at all says nothing about the part in the socket: the chip is
    // not counted as another part's.
    const bool noIdRead = wrongId && kt.selection.idRead == kNoIdRead;
    if (!ok) {
      chip.reason = noIdRead ? "ID not read" : wrongId ? "wrong ID" : reasonOf(kt.failure);
      chip.failure =
          noIdRead  ? "ID expected " + expectedIdText() + ", the programmer's answer held no ID"
          : wrongId ? "ID expected " + expectedIdText() + ", found " + kt.selection.idRead
                    : (kt.batchFailure.empty() ? failureLine(kt) : kt.batchFailure);
    }
    collect(chip);
    return chip;
  }

  // The chip's serial number, what was written and when it ended, from the run's record.
  void collect(ChipOutcome& chip) {
    for (const WordRecord& w : kt.record.words) {
      if (w.serial) {
        chip.serial = w.serial->number;
        chip.serialState = resultText(w.serial->result);
      }
      for (const StepRecord& s : w.steps)
        if (s.step.kind == ChipStepKind::kWrite && s.digest) chip.writtenSha256 = s.digest->sha256;
    }
    chip.endedUtcMs = utcNowMs();
  }

  std::string expectedIdText() const {
    const DeviceRecord* record = selectedRecord(kt);
    if (record == nullptr) return "-";
    char id[8];
    std::snprintf(id, sizeof id, "%02X%04X", record->makerId & 0xFF,
                  static_cast<unsigned>(record->deviceId));
    return id;
  }

  // The chip's log line, report and headless line: false when a record could not be written.
  bool record(ChipOutcome& chip) {
    std::string error;
    if (!job.report.empty()) {
      ReportNameParts parts;
      parts.serial = chip.serial ? std::to_string(*chip.serial) : "";
      parts.host = setup.who.host;
      parts.utcMs = chip.startedUtcMs;
      parts.pid = static_cast<long>(::getpid());
      parts.chip = chip.number;
      chip.report = expandReportName(job.report, parts);
      if (!writeNewFile(chip.report, chipReportText(kt, job, setup.who, chip), error)) {
        kt.pc.err << "kt7: the chip's report cannot be written: " << error << '\n';
        chip.report.clear();
        return false;
      }
    }
    if (!job.log.empty() && !appendStationLog(job.log, logLine(chip), error)) {
      kt.pc.err << "kt7: the station's log cannot be written: " << error << '\n';
      return false;
    }
    if (!job.serialDb.empty()) recordInDb(chip);
    return true;
  }

  // The chip's line of the station's log, which its row in the serial database holds too.
  StationLogLine logLine(const ChipOutcome& chip) const {
    StationLogLine line;
    line.utcMs = chip.startedUtcMs;
    line.host = setup.who.host;
    line.station = setup.who.station;
    line.operatorName = setup.who.operatorName;
    line.job = job.name;
    line.jobSha256 = job.sha256;
    line.part = job.part;
    line.serial = chip.serial ? std::to_string(*chip.serial) : "";
    line.imageSha256 = kt.record.image ? kt.record.image->sha256 : "";
    line.writtenSha256 = chip.writtenSha256;
    line.result = chip.passed ? "ok" : "failed";
    line.reason = chip.reason;
    return line;
  }

  // The chip's row in the serial database. A server that is away costs the row (said on the
  // error output), not the station: the log and the report hold the chip.
  void recordInDb(const ChipOutcome& chip) {
    ChipRecordRow row;
    row.line = logLine(chip);
    row.reportJson = chipReportText(kt, job, setup.who, chip);
    std::string error;
    if (!recordChipInDb(job.serialDb, row, error))
      kt.pc.err << "kt7: chip " << chip.number << " is not in the serial database: " << error
                << '\n';
  }

  void printChip(const ChipOutcome& chip) {
    if (setup.lines == nullptr) return;
    std::ostream& out = *setup.lines;
    out << "chip " << chip.number << ": " << (chip.passed ? "PASS" : "FAIL");
    if (!chip.passed) out << ' ' << chip.reason;
    if (chip.serial) out << " serial " << *chip.serial;
    if (!chip.passed && !chip.failure.empty()) out << " (" << chip.failure << ')';
    out << '\n' << std::flush;
  }

  void printSummary() {
    if (setup.lines == nullptr) return;
    std::ostream& out = *setup.lines;
    out << "station: " << tally.tried() << " tried, " << tally.passed << " passed, "
        << tally.failed() << " failed";
    if (!tally.failedBy.empty()) {
      out << " (";
      bool first = true;
      for (const auto& [reason, n] : tally.failedBy) {
        out << (first ? "" : ", ") << reason << ' ' << n;
        first = false;
      }
      out << ')';
    }
    const std::int64_t now = kt.clock.now();
    out << ", yield " << yieldText(tally) << ", " << chipsPerHourText(tally, now)
        << " chips/hour, elapsed " << elapsedText(tally, now) << ", ended by " << endedBy << '\n'
        << std::flush;
  }

  void writeRunReport() {
    if (job.runReport.empty()) return;
    const std::int64_t ended = utcNowMs();
    ReportNameParts parts;
    parts.host = setup.who.host;
    parts.utcMs = startUp.startedUtcMs;
    parts.pid = static_cast<long>(::getpid());
    const std::string path = expandReportName(job.runReport, parts);
    std::string error;
    if (!writeNewFile(path, runReportText(job, setup.who, startUp, tally, ended, endedBy, exitCode),
                      error)) {
      kt.pc.err << "kt7: the station's run report cannot be written: " << error << '\n';
      if (exitCode == 0) exitCode = kRecordFailed;
    }
  }

  int run() {
    startUp.startedUtcMs = setup.startedUtcMs;
    const bool setUp = hooks.runWords(kt);
    startUp.endedUtcMs = utcNowMs();
    if (!setUp) {
      startUp.failure = kt.batchFailure.empty() ? failureLine(kt) : kt.batchFailure;
      kt.pc.err << "kt7: the station cannot be set up: " << startUp.failure << '\n';
      endedBy = "start-up failed";
      exitCode = kSetUpFailed;
      writeRunReport();
      return exitCode;
    }
    startUp.result = "ok";
    tally.startedNs = kt.clock.now();
    try {
      while (awaitChip()) {
        const int number = tally.tried() + 1;
        if (hooks.chipInserted) hooks.chipInserted(kt, number);
        ChipOutcome chip = runChip(number);
        const bool recorded = record(chip);
        tally.add(chip);
        printChip(chip);
        if (stoppedBy) break;
        if (!recorded) {
          endedBy = "a record could not be written";
          exitCode = kRecordFailed;
          break;
        }
        if (!outOfStep.empty()) {
          // No next chip could tell its own answers from those owed to stray lines.
          endedBy = "link fault: " + outOfStep;
          kt.pc.err << "kt7: the station stopped: " << outOfStep << '\n';
          exitCode = kLinkFault;
          break;
        }
        if (chip.reason == "link fault") {
          // The single place where a line that hung up is opened again after a re-plug; without
          // an operator at the console the run stops there.
          if (hooks.reopenLine && kt.lineLost && operatorAtConsole() && lineBack()) {
            goOn = true;
            continue;
          }
          endedBy = "link fault: " + chip.failure;
          kt.pc.err << "kt7: the station stopped: " << chip.failure << '\n';
          exitCode = kLinkFault;
          break;
        }
      }
    } catch (const platform::Terminated& t) {
      // A signal while the station waits between chips.
      stoppedBy = t;
    }
    if (stoppedBy) {
      endedBy = "signal " + std::to_string(stoppedBy->signal);
      exitCode = 128 + stoppedBy->signal;
    }
    // The last flow's words are done; none is left to be listed as not run.
    kt.nextArg = kt.args.size();
    printSummary();
    writeRunReport();
    // The run ends as a signal ends it, its records written.
    if (stoppedBy) throw *stoppedBy;
    draw();
    // On a console the summary stays until the operator has read it.
    if (!hooks.awaitLine && !setup.noPrompt && exitCode != kLinkFault) {
      try {
        flushKeys(kt);
        readKey(kt);
      } catch (const platform::InputExhausted&) {
      }
    }
    return exitCode;
  }
};

}  // namespace

int runStation(Kt7& kt, const StationSetup& setup, const StationHooks& hooks) {
  Station station{kt, setup, hooks, *setup.job, {}, {}, "", 0, std::nullopt};
  return station.run();
}

}  // namespace kt7
