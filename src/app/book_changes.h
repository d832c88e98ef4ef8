#pragma once
// The page hears which kinds of records changed when the books are written
// by anything but the page itself: the hourly pass, the launch catch-up, a
// `ledgora call` forwarded to the running window.
#include <functional>
#include <set>
#include <string>

#include "base/json.h"
#include "db/db.h"

namespace ledgora::app {

// The event the page hears, with {"kinds": [...]}.
inline constexpr const char* kBooksChangedEvent = "ledgora:books-changed";

// The kinds of records these tables hold, as the page names them. Tables
// only the program itself reads (the search index, the schema) hold none.
std::set<std::string> KindsOf(const db::TableNames& tables);

// While one lives, what this thread writes comes from a call from the page,
// which refreshes what it shows itself.
class PageCallScope {
 public:
  PageCallScope();
  ~PageCallScope();
  PageCallScope(const PageCallScope&) = delete;
  PageCallScope& operator=(const PageCallScope&) = delete;
  static bool Active();

 private:
  bool outer_;
};

// Hands the page an event's detail, to be worked out when it is sent.
using PageSender = std::function<void(std::function<json::Json()> detail)>;

// From now on, each commit that did not run in a call from the page is
// sent on as the kinds it changed. Kinds that come in before the page has
// been told go with that one event, so a burst of commits is one event.
void ReportChanges(db::Db& db, PageSender send);

}  // namespace ledgora::app
