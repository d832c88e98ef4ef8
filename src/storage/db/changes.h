#pragma once
// Which tables the open transaction has written rows to, so that those who
// show the records can be told once it commits. A statement that failed
// after changing rows may still name its table: naming too many only costs
// a read. Only reached under the connection's lock.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;

namespace ledgora::db {

using TableNames = std::set<std::string, std::less<>>;

// Hears which tables a transaction wrote rows to; runs after its commit,
// with the connection free again.
using AfterCommit = std::function<void(const TableNames& tables)>;

class ChangedTables {
 public:
  // Starts listening to the connection's row changes.
  void Watch(sqlite3* handle);
  // The transaction ended without a commit, or a new one begins.
  void Forget() { tables_.clear(); }
  // The tables since the last Forget, and who is to hear of them; nobody
  // when no row changed.
  std::pair<TableNames, AfterCommit> TakeCommitted();
  void SetReport(AfterCommit report) { report_ = std::move(report); }
  // A row of `table` is about to change.
  void Add(std::string_view table);

 private:
  TableNames tables_;
  AfterCommit report_;
};

}  // namespace ledgora::db
