#pragma once
// The trigram indexes behind list searches. They hold the searched text
// folded by casefold::Fold, so a folded search of three characters or more
// finds through them exactly the rows a substring scan would find. Rows
// written since the last fold wait in search_pending and count as
// candidates, so callers still check each candidate with casefold::Contains.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The indexes, for scanning their folded text.
enum class Index { Invoices, Customers };

// Searches too short for the trigram index scan the folded text the index
// already holds, so nothing is folded per keystroke. Ids of indexed rows
// whose folded `column` (any column when none is named) contains
// `foldedSearch`, ascending; rows waiting in search_pending are left out,
// since their indexed text may be stale.
Result<std::vector<int64_t>> ScanFolded(Conn& conn, Index index, std::string_view foldedSearch,
                                        std::string_view column = {});

// Ids of the rows a search too short for the trigram index finds: the
// indexed rows' folded text is scanned, and rows waiting in search_pending
// are folded here from `liveSql`, which selects the searched columns of one
// row by id. Any of those columns may hold the search.
Result<std::vector<int64_t>> ShortSearch(Conn& conn, Index index, std::string_view foldedSearch,
                                         std::string_view column, std::string_view liveSql);

// Membership of a set of ids, tested once per row of a list walk: a bitmap
// over the ids' span when that is compact, a binary search otherwise.
class IdSet {
 public:
  explicit IdSet(std::vector<int64_t> ids);  // any order; duplicates allowed
  bool Contains(int64_t id) const;
  bool Empty() const { return ids_.empty(); }

 private:
  std::vector<int64_t> ids_;    // ascending
  std::vector<uint64_t> bits_;  // bit (id - ids_.front()) when not empty
};

// The ids a list's search found, kept with the connection until another
// search of that list or a change: the pages of one search are read as the
// list scrolls without searching again, while every keystroke searches anew.
// `list` names the list; `key` says which search of it this is.
Result<std::shared_ptr<const std::vector<int64_t>>> KeepLastSearch(
    Conn& conn, const std::string& list, const std::string& key,
    const std::function<Result<std::vector<int64_t>>(Conn&)>& search);

// Ids of the rows of that kind waiting in search_pending, ascending.
Result<std::vector<int64_t>> PendingIds(Conn& conn, Index index);

// The index query matching `foldedSearch` as a substring of `column`, or of
// any column when none is named.
std::string MatchQuery(std::string_view foldedSearch, std::string_view column = {});

}  // namespace ledgora::db::search
