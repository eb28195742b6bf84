#include "app/station_launch.h"

#include <pwd.h>
#include <unistd.h>

#include "app/launch_options.h"
#include "app/line_reopen.h"
#include "app/main_loop.h"
#include "app/port_table.h"
#include "catalogue/status_panel.h"
#include "core/kt7.h"
#include "platform/console/attributes.h"
#include "production/report_name.h"
#include "screen/main_screen.h"
#include "screen/screen.h"

namespace kt7 {

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::string loginName() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr)
    return pw->pw_name;
  return std::to_string(::getuid());
}

bool prepareStation(const LaunchOptions& launch, StationLaunch& station, std::string& error) {
  JobError why;
  if (!readJob(launch.station.jobFile, station.job, why)) {
    error = jobErrorText(why);
    return false;
  }
  Job& job = station.job;
  const ProductionOptions& p = launch.production;
  // What the command line would change: only what the job lets the operator change.
  struct Override {
    const char* what;
    bool given;
    std::string* field;
    std::string value;
  };
  Override overrides[] = {
      {"report", !p.reportFile.empty(), &job.report, p.reportFile},
      {"log", !p.logFile.empty(), &job.log, p.logFile},
      {"serial-file", !p.serialFile.empty(), &job.serialFile, p.serialFile},
      {"serial-db", !p.serialDb.empty(), &job.serialDb, p.serialDb},
      {"station", !launch.station.station.empty(), &job.station, launch.station.station},
  };
  for (Override& o : overrides) {
    if (!o.given) continue;
    if (!jobAllows(job, o.what)) {
      error = std::string("--") + o.what + ": the job " + job.path +
              " does not let the operator change it (its operator_may)";
      return false;
    }
    *o.field = o.value;
  }
  if (!job.report.empty() && !namesEachChip(job.report)) {
    error = "--report=" + job.report +
            ": a station's chips each need a name of their own "
            "({serial}, {time} or {chip})";
    return false;
  }
  StationSetup& s = station.setup;
  s.who.host = hostName();
  s.who.operatorName =
      launch.station.operatorName.empty() ? loginName() : launch.station.operatorName;
  s.who.station = job.station.empty() ? s.who.host : job.station;
  s.count = launch.station.count;
  s.noPrompt = launch.station.noPrompt;
  return true;
}

ProgramOptions stationProgramOptions(const LaunchOptions& launch, const StationLaunch& station) {
  const Job& job = station.job;
  ProgramOptions options{.lenientRecords = launch.lenientRecords,
                         .readCheck = launch.readCheck,
                         .readRepeat = launch.readRepeat,
                         .production = launch.production,
                         .userDevices = nullptr};
  ProductionOptions& p = options.production;
  // The job's records are the station's own; the single-run report and log are not kept.
  p.reportFile.clear();
  p.logFile.clear();
  p.checkId = job.checkId;
  p.serial = job.serial;
  p.serialFile = job.serialDb.empty() ? job.serialFile : "";
  p.serialDb = job.serialDb;
  p.serialSequence = job.name;
  p.digests = true;
  return options;
}

std::vector<std::string> stationWords(const LaunchOptions& launch, const StationLaunch& station) {
  std::vector<std::string> words;
  if (!launch.args.empty()) words.push_back(launch.args[0]);  // COM=n
  for (const std::string& w : jobSetupWords(station.job)) words.push_back(w);
  return words;
}

int runStationLoop(Kt7& kt, const StationLaunch& station) {
  StationHooks hooks;
  hooks.runWords = [](Kt7& k) { return runBatchWords(k); };
  hooks.showMainScreen = [](Kt7& k) {
    clearWindow(k, 1, 1, platform::kRows, platform::kColumns, platform::kTextAttr);
    drawFrames(k, true);
    drawMenuLines(k);
    drawStatusLabels(k);
    runCommand(k.hooks.commands.refreshStatusPanel, k);
    runCommand(k.hooks.commands.redrawViewFromCurrent, k);
  };
  hooks.awaitLine = station.awaitLine;
  hooks.chipInserted = station.chipInserted;
  hooks.reopenLine = [](Kt7& k, std::string& why) {
    LineAgainFailure failure;
    if (openLineAgain(k, failure)) return true;
    why = failure.why;
    k.pc.err << "kt7: the line to the programmer (" << k.record.device
             << ") cannot be opened again: " << why << '\n';
    return false;
  };
  // A hang-up is said on the station screen, which also says how to go on; the menu's box
  // would point at a menu the station does not offer.
  const bool atConsole = !station.awaitLine && !station.setup.noPrompt;
  kt.linkHooks.lineGone = [&kt, atConsole](LinkContext&) {
    kt.lineLost = true;
    kt.pc.err << "kt7: the line to the programmer (" << kt.record.device << ") hung up and is gone"
              << (atConsole ? "; connect the programmer again (under the same name: a udev rule "
                              "or /dev/serial/by-id keeps one), and Enter at the station screen "
                              "opens the line again\n"
                            : "\n");
  };
  return runStation(kt, station.setup, hooks);
}

}  // namespace kt7
