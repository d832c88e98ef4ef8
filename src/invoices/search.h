#pragma once
// The invoices List answers for a search, in its order: those whose number
// or customer's name holds the folded search text.
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "db/db.h"
#include "invoices/records.h"

namespace ledgora::invoices {

// Ids in List's order. Kept with the connection until the database changes,
// so reading further pages of one search costs no second search.
Result<std::shared_ptr<const std::vector<int64_t>>> SearchedIds(db::Conn& conn,
                                                                const ListFilter& filter,
                                                                const std::string& foldedSearch);

}  // namespace ledgora::invoices
