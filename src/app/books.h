#pragma once
// The books a start-up opens: the queued restore, the database, the services
// and the launch housekeeping. A start with a window does this on a thread
// of its own while the window and its web process come up; calls from the
// page wait for it.
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "app/app.h"
#include "app/clock.h"
#include "app/scheduler.h"
#include "app/services.h"
#include "app/startup.h"
#include "bridge/table.h"
#include "db/db.h"
#include "loginitem/loginitem.h"
#include "updates/updates.h"

namespace ledgora::app {

// The launch-time update check. Nobody waits for it: when the program ends
// first, its transfer is stopped rather than waited out.
class LaunchCheck {
 public:
  explicit LaunchCheck(updates::Service& service)
      : service_(service), thread_([&service] { service.Check(); }) {}
  ~LaunchCheck() {
    service_.Stop();
    thread_.join();
  }

 private:
  updates::Service& service_;
  std::thread thread_;
};

struct Books {
  Books(const Books&) = delete;
  Books& operator=(const Books&) = delete;
  Books() = default;
  // Stops the background work before the services it uses, and closes the
  // database last.
  ~Books();

  std::filesystem::path dataDir;
  bool inFlatpak = false;
  std::shared_ptr<db::Db> database;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Services> services;
  updates::PackageManager installedBy = updates::PackageManager::None;
  loginitem::Service loginItems;
  std::optional<LaunchCheck> launchCheck;
  std::optional<Scheduler> scheduler;
  std::optional<App> app;
  bridge::Table table;

  // The update check in the background, then backup, recurring catch-up
  // and overdue sweep.
  void RunLaunchJobs();
  void StartScheduler();
  // The `main` object with `desktop` for its dialogs, and the operation
  // table over it and the services.
  void Bind(platform::Desktop* desktop, const std::filesystem::path& logPath);
};

// Applies a queued restore, opens the database (a failure is logged and
// returned as "open database: …") and builds the services.
Result<std::unique_ptr<Books>> OpenBooks(const std::filesystem::path& dataDir, bool inFlatpak,
                                         const StartupHooks& hooks);

// OpenBooks, the launch jobs and the scheduler on a thread of their own.
// Waiting on it gives the books once they are ready, or the error that
// kept them closed.
class BooksOpening {
 public:
  BooksOpening(const std::filesystem::path& dataDir, bool inFlatpak, const StartupHooks& hooks,
               const std::filesystem::path& logPath, std::function<void()> onFailure);
  // Joins the thread; the books close with this.
  ~BooksOpening();

  Result<Books*> Wait() const;
  bool Ready() const;
  // Lets the books go only after the thread has ended.
  std::unique_ptr<Books> Finish();

 private:
  std::unique_ptr<Books> books_;
  std::promise<Status> promise_;
  std::shared_future<Status> ready_;
  std::thread thread_;
};

}  // namespace ledgora::app
