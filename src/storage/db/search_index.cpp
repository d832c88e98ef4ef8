#include "db/search_index.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "casefold/casefold.h"

namespace ledgora::db::search {
namespace {

// Text the trigram tokenizer cannot read character for character stays
// out of the index and its row stays pending, found by the scan instead.
std::optional<std::string> foldForIndex(const std::optional<std::string>& value, bool& readable) {
  if (!value) return std::nullopt;
  auto folded = casefold::Fold(*value);
  if (!text::IsValidUtf8(folded)) readable = false;
  return folded;
}

// true when the row's text is in the index (or the row is gone).
Result<bool> syncInvoice(Conn& conn, int64_t id) {
  TRY(conn.Exec("DELETE FROM invoice_search WHERE rowid = ?", id));
  auto row = TRY(conn.Query("SELECT number FROM invoices WHERE id = ?", id));
  if (!TRY(row.Step())) return true;
  bool readable = true;
  auto number = foldForIndex(row.OptText(0), readable);
  if (!readable) return false;
  TRY(conn.Exec("INSERT INTO invoice_search (rowid, number) VALUES (?, ?)", id, number));
  return true;
}

Result<bool> syncCustomer(Conn& conn, int64_t id) {
  TRY(conn.Exec("DELETE FROM customer_search WHERE rowid = ?", id));
  auto row = TRY(conn.Query("SELECT name, code, email FROM customers WHERE id = ?", id));
  if (!TRY(row.Step())) return true;
  bool readable = true;
  auto name = foldForIndex(row.OptText(0), readable);
  auto code = foldForIndex(row.OptText(1), readable);
  auto email = foldForIndex(row.OptText(2), readable);
  if (!readable) return false;
  TRY(conn.Exec("INSERT INTO customer_search (rowid, name, code, email) VALUES (?, ?, ?, ?)", id,
                name, code, email));
  return true;
}

Status syncTx(Conn& conn) {
  std::vector<std::pair<std::string, int64_t>> pending;
  {
    auto rows = TRY(conn.Query("SELECT entity, id FROM search_pending"));
    while (TRY(rows.Step())) pending.emplace_back(rows.Text(0), rows.Int(1));
  }
  for (const auto& [entity, id] : pending) {
    bool indexed = TRY(entity == "invoice" ? syncInvoice(conn, id) : syncCustomer(conn, id));
    if (indexed) {
      TRY(conn.Exec("DELETE FROM search_pending WHERE entity = ? AND id = ?", entity, id));
    }
  }
  return Ok();
}

}  // namespace

Status SyncTx(Conn& conn) {
  if (auto synced = syncTx(conn); !synced)
    return tl::unexpected(Wrap("update search index", synced.error()));
  return Ok();
}

Status Install(Db& db) {
  db.SetBeforeCommit(SyncTx);
  auto waiting = TRY(db.Read([](Conn& conn) -> Result<bool> {
                         auto rows = TRY(conn.Query("SELECT 1 FROM search_pending LIMIT 1"));
                         return rows.Step();
                       }).map_error([](const Error& e) { return Wrap("read search index", e); }));
  if (!waiting) return Ok();
  auto tx = TRY_WRAP(db.Begin(), "update search index");
  return tx.Commit();  // the commit folds them in
}

Result<std::vector<int64_t>> PendingIds(Conn& conn, Index index) {
  auto rows = TRY(conn.Query("SELECT id FROM search_pending WHERE entity = ? ORDER BY id",
                             index == Index::Invoices ? "invoice" : "customer"));
  std::vector<int64_t> ids;
  while (TRY(rows.Step())) ids.push_back(rows.Int(0));
  return ids;
}

namespace {

// An index's folded text, kept with the connection so a short search scans
// memory rather than stepping through every row of the table again.
struct FoldedRows {
  std::vector<std::string_view> columns;  // the index's, in declared order
  std::vector<int64_t> ids;               // rows not waiting in search_pending
  std::vector<uint32_t> ends;             // end of each row's column in text, row by row
  std::string text;
};

std::vector<std::string_view> indexColumns(Index index) {
  if (index == Index::Invoices) return {"number"};
  return {"name", "code", "email"};
}

Result<FoldedRows> readFolded(Conn& conn, Index index) {
  const std::vector<int64_t> pending = TRY(PendingIds(conn, index));
  FoldedRows rows{indexColumns(index), {}, {}, {}};
  // Read from the table where FTS5 keeps each row's columns as given (c0,
  // c1, … in declared order): twice as fast as a scan through the index
  // table itself, which fetches each row through the module.
  std::string sql = "SELECT id";
  for (size_t i = 0; i < rows.columns.size(); ++i) sql += ", c" + std::to_string(i);
  sql +=
      index == Index::Invoices ? " FROM invoice_search_content" : " FROM customer_search_content";
  auto stmt = TRY(conn.Prepare(sql));
  while (TRY(stmt.Step())) {
    const int64_t id = stmt.Int(0);
    if (!pending.empty() && std::binary_search(pending.begin(), pending.end(), id)) continue;
    rows.ids.push_back(id);
    for (size_t col = 1; col <= rows.columns.size(); ++col) {
      rows.text += stmt.View(static_cast<int>(col));
      if (rows.text.size() > UINT32_MAX) return Fail("search index text is too large to scan");
      rows.ends.push_back(static_cast<uint32_t>(rows.text.size()));
    }
  }
  return rows;
}

}  // namespace

Result<std::vector<int64_t>> ScanFolded(Conn& conn, Index index, std::string_view foldedSearch,
                                        std::string_view column) {
  const auto name = index == Index::Invoices ? "invoice_search folded" : "customer_search folded";
  const auto rows = TRY(conn.Keep<FoldedRows>(name, [&](Conn& c) { return readFolded(c, index); }));
  const size_t width = rows->columns.size();
  std::vector<bool> scanned(width);
  for (size_t col = 0; col < width; ++col)
    scanned[col] = column.empty() || rows->columns[col] == column;
  if (std::find(scanned.begin(), scanned.end(), true) == scanned.end()) {
    return Fail("search index has no column " + text::Quote(column));
  }
  const std::string_view text = rows->text;
  std::vector<int64_t> ids;
  uint32_t start = 0;
  for (size_t row = 0; row < rows->ids.size(); ++row) {
    bool found = false;
    for (size_t col = 0; col < width; ++col) {
      const uint32_t end = rows->ends[row * width + col];
      const auto cell = text.substr(start, end - start);
      found = found || (scanned[col] && cell.find(foldedSearch) != std::string_view::npos);
      start = end;
    }
    if (found) ids.push_back(rows->ids[row]);
  }
  return ids;
}

Result<std::vector<int64_t>> ShortSearch(Conn& conn, Index index, std::string_view foldedSearch,
                                         std::string_view column, std::string_view liveSql) {
  auto matched = TRY(ScanFolded(conn, index, foldedSearch, column));
  std::string scratch;
  for (int64_t id : TRY(PendingIds(conn, index))) {
    auto row = TRY(conn.Query(liveSql, id));
    if (!TRY(row.Step())) continue;
    for (int col = 0; col < row.ColumnCount(); ++col) {
      if (!row.IsNull(col) && casefold::Contains(scratch, row.View(col), foldedSearch)) {
        matched.push_back(id);
        break;
      }
    }
  }
  return matched;
}

Result<std::shared_ptr<const std::vector<int64_t>>> KeepLastSearch(
    Conn& conn, const std::string& list, const std::string& key,
    const std::function<Result<std::vector<int64_t>>(Conn&)>& search) {
  struct LastSearch {
    std::string key;
    std::vector<int64_t> ids;
  };
  auto last = TRY(conn.Keep<LastSearch>(
      list + " search",
      [&](Conn& c) -> Result<LastSearch> {
        return LastSearch{key, TRY(search(c))};
      },
      [&](const LastSearch& kept) { return kept.key == key; }));
  return std::shared_ptr<const std::vector<int64_t>>(last, &last->ids);
}

IdSet::IdSet(std::vector<int64_t> ids) : ids_(std::move(ids)) {
  std::sort(ids_.begin(), ids_.end());
  if (ids_.empty()) return;
  // Ids are usually dense; a span far wider than the set (ids a tool chose)
  // would make the bitmap larger than it is worth.
  const uint64_t span = static_cast<uint64_t>(ids_.back()) - static_cast<uint64_t>(ids_.front());
  if (span / 64 > ids_.size() + 4096) return;
  bits_.assign(span / 64 + 1, 0);
  for (int64_t id : ids_) {
    const uint64_t bit = static_cast<uint64_t>(id) - static_cast<uint64_t>(ids_.front());
    bits_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

bool IdSet::Contains(int64_t id) const {
  if (ids_.empty() || id < ids_.front() || id > ids_.back()) return false;
  if (bits_.empty()) return std::binary_search(ids_.begin(), ids_.end(), id);
  const uint64_t bit = static_cast<uint64_t>(id) - static_cast<uint64_t>(ids_.front());
  return (bits_[bit / 64] >> (bit % 64)) & 1;
}

bool Indexable(std::string_view foldedSearch) {
  return foldedSearch.find('\0') == std::string_view::npos && text::IsValidUtf8(foldedSearch) &&
         text::CodePointCount(foldedSearch) >= 3;
}

std::string MatchQuery(std::string_view foldedSearch, std::string_view column) {
  // One phrase: within double quotes only a doubled quote means anything.
  std::string query;
  if (!column.empty()) query.append(column).append(" : ");
  query += '"';
  for (char c : foldedSearch) {
    if (c == '"') query += '"';
    query += c;
  }
  query += '"';
  return query;
}

}  // namespace ledgora::db::search
