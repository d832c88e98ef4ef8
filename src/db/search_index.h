#pragma once
// The trigram indexes behind list searches. They hold the searched text
// folded by casefold::Fold, so a folded search of three characters or more
// finds through them exactly the rows a substring scan would find. Rows
// written since the last fold wait in search_pending and count as
// candidates, so callers still check each candidate with casefold::Contains.
#include <string>
#include <string_view>

#include "base/error.h"
#include "db/db.h"

namespace ledgora::db::search {

// Folds every waiting row into the indexes, inside the caller's transaction.
Status SyncTx(Conn& conn);

// Keeps the indexes in step with every later commit on `db`, and folds in
// whatever other programs wrote since this one last ran.
Status Install(Db& db);

// Whether a folded search can be answered through the index: the trigram
// tokenizer reads whole characters, so it needs three of them in valid UTF-8.
bool Indexable(std::string_view foldedSearch);

// The index query matching `foldedSearch` as a substring of `column`, or of
// any column when none is named.
std::string MatchQuery(std::string_view foldedSearch, std::string_view column = {});

}  // namespace ledgora::db::search
