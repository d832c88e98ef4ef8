/*
 * Wraps the recurring, backup and overdue services as named tasks and arranges them in two lists.
 * Each task calls its service, then logs an error or a count or path worth noting. A failure stays
 * inside its task, which returns nothing to the runner. The tasks hold the services by reference,
 * so the services must outlive both lists.
 */
#include "app/housekeeping.h"

#include <string>

#include "logging/logging.h"

namespace ledgora::app {
namespace {

// The label names the task and also heads its log lines, and the closure keeps its own copy of it.
Task recurringCatchUp(const Services& s, std::string label) {
  return {label, [&s, label] {
            auto result = s.recurring.GenerateDue();
            if (!result) {
              logging::Error(label, {{"err", result.error()}});
              return;
            }
            if (!result->created.empty()) {
              logging::Info(label, {{"generated", result->created.size()}});
            }
            // Checked separately from the created invoices, as one pass can have both. With 5
            // templates due and 2 failed, the warning carries failed 2 and due 5.
            if (result->failed > 0) {
              logging::Warn(label + ": templates failed and will retry",
                            {{"failed", static_cast<long long>(result->failed)},
                             {"due", static_cast<long long>(result->dueTemplates)}});
            }
          }};
}

// The backup job logs its failure under `failed` and the archive it wrote
// under `wrote`; a pass with the schedule off or not due says nothing.
Task backupIfDue(const Services& s, std::string name, std::string failed, std::string wrote) {
  return {name, [&s, failed, wrote] {
            auto path = s.backup.RunIfDue();
            if (!path) {
              logging::Error(failed, {{"err", path.error()}});
            } else if (!path->empty()) {
              logging::Info(wrote, {{"path", *path}});
            }
          }};
}

// The count holds the invoices changed by this pass; zero is left out of the log so that quiet
// passes do not fill it.
Task overdueSweep(const Services& s, std::string label) {
  return {label, [&s, label] {
            auto flipped = s.invoices.MarkOverdue();
            if (!flipped) {
              logging::Error(label, {{"err", flipped.error()}});
            } else if (*flipped > 0) {
              logging::Info(label, {{"flipped", static_cast<long long>(*flipped)}});
            }
          }};
}

}  // namespace

// With the backup first, an archive written at launch holds the books as they were before the
// catch-up and the sweep change them.
std::vector<Task> LaunchJobs(const Services& s) {
  return {
      backupIfDue(s, "backup at launch", "backup launch run", "backup written"),
      recurringCatchUp(s, "recurring launch catch-up"),
      overdueSweep(s, "overdue sweep at launch"),
  };
}

// Here the backup comes last, so an archive includes what the same pass has just generated and
// marked overdue.
std::vector<Task> HourlyJobs(const Services& s) {
  return {
      recurringCatchUp(s, "recurring tick"),
      overdueSweep(s, "overdue sweep tick"),
      backupIfDue(s, "backup tick", "backup tick", "backup tick wrote"),
  };
}

}  // namespace ledgora::app
