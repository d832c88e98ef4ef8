/*
 * Turns the table names of a commit into the kinds of records the page knows and sends them on,
 * unless the commit ran on a thread that is inside a call from the page. The after-commit callback
 * and the detail handed to the sender share one locked set: commits add kinds to it, and the
 * detail empties it when it is worked out.
 */
#include "app/book_changes.h"

#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace ledgora::app {
namespace {

thread_local bool inPageCall = false;

// The kinds gathered since the page was last told.
struct Unsent {
  std::mutex mu;
  std::set<std::string> kinds;
};

}  // namespace

std::set<std::string> KindsOf(const db::TableNames& tables) {
  static const std::map<std::string_view, std::string_view> kKinds{
      {"customers", "customers"},           {"invoices", "invoices"},
      {"invoice_lines", "invoices"},        {"invoice_payments", "payments"},
      {"recurring_templates", "recurring"}, {"recurring_template_lines", "recurring"},
      {"recurring_runs", "recurring"},      {"settings", "settings"},
      {"activity_log", "activity"},
  };
  std::set<std::string> kinds;
  for (const auto& table : tables) {
    if (auto it = kKinds.find(table); it != kKinds.end()) kinds.emplace(it->second);
  }
  return kinds;
}

// Keeps the previous value, so that the end of a nested scope leaves the outer one active.
PageCallScope::PageCallScope() : outer_(std::exchange(inPageCall, true)) {}
PageCallScope::~PageCallScope() {
  inPageCall = outer_;
}
bool PageCallScope::Active() {
  return inPageCall;
}

void ReportChanges(db::Db& db, PageSender send) {
  auto unsent = std::make_shared<Unsent>();
  db.SetAfterCommit([unsent, send = std::move(send)](const db::TableNames& tables) {
    if (PageCallScope::Active()) return;
    auto kinds = KindsOf(tables);
    if (kinds.empty()) return;
    {
      std::lock_guard lock(unsent->mu);
      // Kinds still in the set mean that their event has not been worked out yet. If "invoices"
      // waits there and a commit brings "payments", the set grows and that one event carries both.
      bool eventOnItsWay = !unsent->kinds.empty();
      unsent->kinds.merge(kinds);
      if (eventOnItsWay) return;
    }
    send([unsent] {
      std::lock_guard lock(unsent->mu);
      return json::Json{{"kinds", std::exchange(unsent->kinds, {})}};
    });
  });
}

}  // namespace ledgora::app
