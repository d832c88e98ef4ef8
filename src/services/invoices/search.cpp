#include "invoices/search.h"

#include <algorithm>

#include <fmt/format.h>

#include "casefold/casefold.h"
#include "db/search_index.h"

namespace ledgora::invoices {
namespace {

// The invoices List answers for the filter without a search, in its order:
// ids and their customers. List leaves out an invoice whose customer is gone
// (another program can delete one), and so does this. Each filter's order
// comes from an index that holds it whole, so no invoice row is read.
struct ListOrder {
  std::vector<int64_t> ids;
  std::vector<int64_t> customers;
};

Result<ListOrder> readListOrder(db::Conn& conn, const ListFilter& filter) {
  auto stmt =
      TRY_WRAP(conn.Prepare("SELECT i.id, i.customer_id FROM invoices i JOIN customers c ON "
                            "c.id = i.customer_id" +
                            WhereOf(filter) + std::string(kListOrder)),
               "search invoices");
  BindFilter(stmt, filter);
  ListOrder order;
  while (TRY_WRAP(stmt.Step(), "search invoices")) {
    order.ids.push_back(stmt.Int(0));
    order.customers.push_back(stmt.Int(1));
  }
  return order;
}

// Which list order a filter reads, as text.
std::string filterKey(const ListFilter& filter) {
  return fmt::format("{}\x1f{}", filter.status, std::max<int64_t>(filter.customerId, 0));
}

// A searched column, and the index and pending rows that hold its text.
struct Searched {
  db::search::Index index;
  const char* table;
  const char* column;
  const char* indexTable;
  const char* entity;  // its rows' kind in search_pending
};
constexpr Searched kNumbers{db::search::Index::Invoices, "invoices", "number", "invoice_search",
                            "invoice"};
constexpr Searched kCustomerNames{db::search::Index::Customers, "customers", "name",
                                  "customer_search", "customer"};

// Rows whose text in `what` holds the search. Index matches and rows written
// since the last fold into the index are the candidates of a long search.
Result<std::vector<int64_t>> rowsHolding(db::Conn& conn, const Searched& what,
                                         const std::string& search) {
  if (!db::search::Indexable(search)) {
    const auto live = fmt::format("SELECT {} FROM {} WHERE id = ?", what.column, what.table);
    return TRY_WRAP(db::search::ShortSearch(conn, what.index, search, what.column, live),
                    "search invoices");
  }
  auto stmt =
      TRY_WRAP(conn.Prepare(fmt::format(
                   "SELECT id, {1} FROM {0} WHERE id IN (SELECT rowid FROM {2} WHERE {2} MATCH ? "
                   "UNION SELECT id FROM search_pending WHERE entity = '{3}')",
                   what.table, what.column, what.indexTable, what.entity)),
               "search invoices");
  stmt.Bind(1, db::search::MatchQuery(search, what.column));
  std::vector<int64_t> ids;
  std::string folded;
  while (TRY_WRAP(stmt.Step(), "search invoices")) {
    if (casefold::Contains(folded, stmt.View(1), search)) ids.push_back(stmt.Int(0));
  }
  return ids;
}

// An invoice matches when its number or its customer's name holds the
// search, so each name is matched once, however many invoices carry it, and
// the list order is walked once keeping the matches.
Result<std::vector<int64_t>> search(db::Conn& conn, const ListFilter& filter,
                                    const std::string& search) {
  const auto order =
      TRY(conn.Keep<ListOrder>("invoice list order\x1f" + filterKey(filter),
                               [&](db::Conn& c) { return readListOrder(c, filter); }));
  const db::search::IdSet byNumber(TRY(rowsHolding(conn, kNumbers, search)));
  const db::search::IdSet byCustomer(TRY(rowsHolding(conn, kCustomerNames, search)));
  std::vector<int64_t> ids;
  for (size_t i = 0; i < order->ids.size(); ++i) {
    if (byCustomer.Contains(order->customers[i]) || byNumber.Contains(order->ids[i])) {
      ids.push_back(order->ids[i]);
    }
  }
  return ids;
}

}  // namespace

std::string WhereOf(const ListFilter& filter) {
  std::string where;
  if (!filter.status.empty()) where += " WHERE i.status = ?";
  if (filter.customerId > 0) {
    where += where.empty() ? " WHERE i.customer_id = ?" : " AND i.customer_id = ?";
  }
  return where;
}

int BindFilter(db::Stmt& stmt, const ListFilter& filter) {
  int index = 0;
  if (!filter.status.empty()) stmt.Bind(++index, filter.status);
  if (filter.customerId > 0) stmt.Bind(++index, filter.customerId);
  return index;
}

Result<std::shared_ptr<const std::vector<int64_t>>> SearchedIds(db::Conn& conn,
                                                                const ListFilter& filter,
                                                                const std::string& foldedSearch) {
  return db::search::KeepLastSearch(conn, "invoice", filterKey(filter) + "\x1f" + foldedSearch,
                                    [&](db::Conn& c) { return search(c, filter, foldedSearch); });
}

}  // namespace ledgora::invoices
