// Start-up with the launch-time update check pointed at a server that
// accepts connections and never answers, beside the same start-up with the
// check switched off (the peer), measured in the same run. Each iteration
// is the whole headless start-up on one data folder: log, database, services,
// the check's thread, the launch jobs, and the end (which must not wait for
// the check). The summary prints both and the ratio ours/peer.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/startup.h"
#include "updates/updates.h"

namespace {

namespace fs = std::filesystem;

fs::path dataDir;
int blackHolePort = 0;

int listenSilently() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 1024);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  blackHolePort = ntohs(addr.sin_port);
  return fd;
}

void startUp(benchmark::State& state, bool check) {
  ledgora::app::StartupHooks hooks;
  hooks.updates = [check](ledgora::updates::Service& s) {
    s.packageManager = ledgora::updates::PackageManager::None;
    s.workDir = dataDir / "update-work";
    s.manifestURL = "https://127.0.0.1:" + std::to_string(blackHolePort) + "/manifest.json";
    s.checkLimit = std::chrono::hours(1);
    if (!check) s.enabled = [] { return false; };
  };
  ledgora::app::Options options;
  options.dataDir = dataDir.string();
  for (auto _ : state) {
    auto ran = ledgora::app::Run(options, hooks);
    if (!ran) state.SkipWithError(ran.error().message.c_str());
  }
}

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        millis[run.benchmark_name()] = run.GetAdjustedRealTime();  // in the unit set: ms
  }
  std::map<std::string, double> millis;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  dataDir = fs::temp_directory_path() / ("bench-updates-" + std::to_string(::getpid()));
  int hole = listenSilently();

  benchmark::RegisterBenchmark("startup/check-against-silent-server",
                               [](benchmark::State& s) { startUp(s, true); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20)
      ->UseRealTime();
  benchmark::RegisterBenchmark("startup/check-switched-off",
                               [](benchmark::State& s) { startUp(s, false); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20)
      ->UseRealTime();
  SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto ours = reporter.millis.find("startup/check-against-silent-server/iterations:20/real_time");
  auto peer = reporter.millis.find("startup/check-switched-off/iterations:20/real_time");
  if (ours != reporter.millis.end() && peer != reporter.millis.end())
    std::printf(
        "\nstart-up ms: with a silent update server %.2f, peer (check switched off) %.2f, "
        "ours/peer %.2f\n",
        ours->second, peer->second, ours->second / peer->second);
  ::close(hole);
  std::error_code ec;
  fs::remove_all(dataDir, ec);
  benchmark::Shutdown();
  return 0;
}
