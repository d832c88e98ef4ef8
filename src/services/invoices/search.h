#pragma once
// The invoices List answers for a search, in its order: those whose number
// or customer's name holds the folded search text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "db/db.h"
#include "invoices/records.h"

namespace ledgora::invoices {

// List's order, for invoices joined as `i`.
inline constexpr std::string_view kListOrder = " ORDER BY i.issue_date DESC, i.id DESC";

// The filter's conditions on invoices joined as `i`, with no search;
// BindFilter binds their values in the same order and returns the last
// parameter index used.
std::string WhereOf(const ListFilter& filter);
int BindFilter(db::Stmt& stmt, const ListFilter& filter);

// Ids in List's order. Kept with the connection until the database changes,
// so reading further pages of one search costs no second search.
Result<std::shared_ptr<const std::vector<int64_t>>> SearchedIds(db::Conn& conn,
                                                                const ListFilter& filter,
                                                                const std::string& foldedSearch);

}  // namespace ledgora::invoices
