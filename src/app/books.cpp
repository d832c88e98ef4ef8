/*
 * Opens the books, starts their background work and closes them again in a fixed order. OpenBooks
 * builds the database, clock and services; RunLaunchJobs, StartScheduler and Bind then build on
 * those, so they need them in place. BooksOpening runs the whole sequence on its own thread and
 * reports the outcome through a promise, which is what Wait and Ready look at. The books belong to
 * BooksOpening until Finish hands them over.
 */
#include "app/books.h"

#include "app/book_changes.h"
#include "app/housekeeping.h"
#include "app/operations.h"
#include "db/open.h"
#include "logging/logging.h"
#include "pdf/renderers.h"
#include "platform/session.h"

namespace ledgora::app {
namespace {

// The renderer keeps a reference to the settings service, so it must not outlive the services it
// came from.
PreviewRenderer previewRenderer(const settings::Service& settings) {
  return [&settings](const BrandPreview& preview) {
    return pdf::RenderPreviewWithSettings(settings, preview);
  };
}

}  // namespace

Books::~Books() {
  // The table is built over the app and the services, and the app holds pointers into the
  // services, so users go before what they use. Resetting launchCheck also stops and joins its
  // thread while the update service still exists.
  table = {};
  app.reset();
  scheduler.reset();
  launchCheck.reset();
  services.reset();
  if (database) database->Close();
}

void Books::RunLaunchJobs() {
  // The check starts on its own thread here, so it runs alongside the launch jobs rather than
  // before them.
  launchCheck.emplace(*services->updates);
  RunPass(LaunchJobs(*services));
}

void Books::StartScheduler() {
  scheduler.emplace(*clock, HourlyJobs(*services));
  scheduler->Start();
}

void Books::Bind(platform::Desktop* desktop, const std::filesystem::path& logPath) {
  // The app gets bare pointers to members of this object and its services, which is why Books
  // cannot be copied and lives behind a unique_ptr.
  app.emplace(App{dataDir, LEDGORA_VERSION, logPath, inFlatpak, desktop, &services->invoices,
                  &services->statements, previewRenderer(services->settings), &loginItems,
                  installedBy != updates::PackageManager::None, &services->einvoices,
                  &services->creditnotes});
  table = BuildOperations(*app, *services);
}

Result<std::unique_ptr<Books>> OpenBooks(const std::filesystem::path& dataDir, bool inFlatpak,
                                         const StartupHooks& hooks) {
  if (hooks.applyPendingRestore) {
    // A restore that fails does not stop the start: the error is logged and the database is opened
    // all the same.
    if (auto restored = hooks.applyPendingRestore(dataDir); !restored) {
      logging::Error("pending restore did not apply", {{"err", restored.error()}});
    }
  }
  auto opened = db::Open(dataDir);
  if (!opened) {
    logging::Error("open database", {{"err", opened.error()}});
    return tl::unexpected(Wrap("open database", opened.error()));
  }
  auto books = std::make_unique<Books>();
  books->dataDir = dataDir;
  books->inFlatpak = inFlatpak;
  books->database = *opened;
  books->clock = ClockFromEnvironment();
  books->services = Services::Build(books->database, dataDir, *books->clock);
  books->installedBy = updates::ThisCopy(inFlatpak);
  books->services->updates->ManagedBy(books->installedBy);
  if (hooks.updates) hooks.updates(*books->services->updates);
  books->loginItems.inFlatpak = inFlatpak;
  if (inFlatpak) {
    // Inside the sandbox the entry only records what the desktop granted.
    books->loginItems.autostartDir = dataDir / "autostart";
    books->loginItems.requestBackground = [](bool on) -> Result<bool> {
      // Without the path of the executable, TRY returns that error and the desktop is not asked.
      auto exe = TRY(loginitem::Executable());
      return platform::RequestBackground(on, {exe.string()});
    };
  }
  return books;
}

BooksOpening::BooksOpening(const std::filesystem::path& dataDir, bool inFlatpak,
                           const StartupHooks& hooks, const std::filesystem::path& logPath,
                           std::function<void()> onFailure)
    : ready_(promise_.get_future().share()) {
  thread_ =
      std::thread([this, dataDir, inFlatpak, hooks, logPath, onFailure = std::move(onFailure)] {
        auto opened = OpenBooks(dataDir, inFlatpak, hooks);
        if (!opened) {
          // The promise is set before the callback runs, so anyone waiting has the error by then.
          promise_.set_value(tl::unexpected(opened.error()));
          if (onFailure) onFailure();
          return;
        }
        books_ = std::move(*opened);
        // Before the launch jobs: the page may already show what they change.
        if (auto* shell = hooks.shell) {
          ReportChanges(*books_->database, [shell](std::function<json::Json()> detail) {
            shell->SendToPage(kBooksChangedEvent, std::move(detail));
          });
        }
        books_->RunLaunchJobs();
        books_->StartScheduler();
        books_->Bind(hooks.shell, logPath);
        books_->services->updates->SetQuit([shell = hooks.shell] { shell->Quit(); });
        // Set last, so that Wait gives out books whose table is already bound. It also makes
        // books_ readable from other threads without a lock.
        promise_.set_value(Ok());
      });
}

BooksOpening::~BooksOpening() {
  if (thread_.joinable()) thread_.join();
}

Result<Books*> BooksOpening::Wait() const {
  const Status& opened = ready_.get();
  if (!opened) return tl::unexpected(opened.error());
  // The pointer is borrowed, and it is null once Finish has moved the books out.
  return books_.get();
}

bool BooksOpening::Ready() const {
  return ready_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Gives null when opening failed, because books_ is filled only on success.
std::unique_ptr<Books> BooksOpening::Finish() {
  if (thread_.joinable()) thread_.join();
  return std::move(books_);
}

}  // namespace ledgora::app
