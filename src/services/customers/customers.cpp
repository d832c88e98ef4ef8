/*
 * Stores, archives, deletes and searches customers. Create and Update first normalize the input
 * and then validate it, so the checks and the database see the same cleaned text; constraint
 * failures are turned into readable errors by mapErr. Changes are logged in the transaction that
 * makes them. ListPage has two paths: without a search the database counts and cuts the page, and
 * with one the matching ids are found through the search index, put in list order and loaded for
 * the page asked for. List reads every row and filters afterwards.
 */
#include "customers/customers.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"
#include "casefold/casefold.h"
#include "dates/dates.h"
#include "db/search_index.h"
#include "einvoice/document.h"
#include "einvoice/identifiers.h"
#include "logging/logging.h"
#include "mailbox/mailbox.h"

namespace ledgora::customers {
namespace {

// scanCustomerInto reads these columns by position, and the run from address_street to
// einvoice_format is read by a loop, so both must change together with this list.
constexpr const char* kSelect =
    "SELECT id, code, name, email, phone, billing_address, default_currency_code, "
    "payment_terms_days, notes, is_archived, created_at, updated_at, address_street, "
    "address_line2, address_postcode, address_city, address_subdivision, address_country, "
    "vat_id, buyer_reference, endpoint_scheme, endpoint_id, einvoice_format FROM customers";
constexpr const char* kNotFound = "customer not found";

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

// Works on its own copy and must run before validateInput, which relies on trimmed text and on
// defaults being filled in. A currency of " eur " becomes "EUR", an empty one becomes "USD", and
// payment terms of -5 become 0.
CreateInput normalizeInput(CreateInput in) {
  for (auto* field :
       {&in.code, &in.name, &in.email, &in.phone, &in.billingAddress, &in.notes, &in.addressStreet,
        &in.addressLine2, &in.addressPostcode, &in.addressCity, &in.addressSubdivision,
        &in.buyerReference, &in.endpointId, &in.einvoiceFormat}) {
    *field = text::TrimCopy(*field);
  }
  // Country, scheme and currency are put in upper case before checking, so "de" and "DE" are
  // stored alike.
  in.addressCountry = text::ToUpperAscii(text::Trim(in.addressCountry));
  in.endpointScheme = text::ToUpperAscii(text::Trim(in.endpointScheme));
  // Refused later with its own sentence when it is not a VAT number.
  if (auto vat = einvoice::CheckVatId(in.vatId)) {
    // Stores the checker's form of the number, so that different spellings of one VAT number are
    // kept the same way.
    in.vatId = *vat;
  } else {
    in.vatId = text::TrimCopy(in.vatId);
  }
  in.defaultCurrencyCode = text::ToUpperAscii(text::Trim(in.defaultCurrencyCode));
  if (in.defaultCurrencyCode.empty()) in.defaultCurrencyCode = "USD";
  // Negative terms are raised to 0 here, which is why validateInput tests only the upper limit.
  if (in.paymentTermsDays < 0) in.paymentTermsDays = 0;
  return in;
}

// Expects normalized input. Empty country, VAT ID and scheme are allowed and skip their checks,
// while the format word is checked even when it is empty.
Status validateEinvoiceFields(const CreateInput& in) {
  // The first of each pair is the field name shown to the user if the text is too long.
  const std::pair<const char*, const std::string*> lengths[] = {
      {"street", &in.addressStreet},           {"address line 2", &in.addressLine2},
      {"postcode", &in.addressPostcode},       {"city", &in.addressCity},
      {"region", &in.addressSubdivision},      {"VAT ID", &in.vatId},
      {"buyer reference", &in.buyerReference}, {"electronic address", &in.endpointId},
  };
  for (const auto& [field, value] : lengths) {
    TRY(limits::CheckLength(field, *value, limits::kShortText));
  }
  if (!in.addressCountry.empty()) TRY(einvoice::CheckCountry(in.addressCountry));
  if (!in.vatId.empty()) TRY(einvoice::CheckVatId(in.vatId));
  TRY(einvoice::CheckFormatWord(in.einvoiceFormat));
  if (!in.endpointScheme.empty()) TRY(einvoice::CheckEndpointScheme(in.endpointScheme));
  // Scheme and address go together: both filled or both empty. The two tests name the missing
  // half, so the user knows which field to fill in.
  if (!in.endpointScheme.empty() && in.endpointId.empty()) {
    return invalid("the electronic address is missing: fill it in or clear its scheme");
  }
  if (in.endpointScheme.empty() && !in.endpointId.empty()) {
    return invalid(
        "the electronic address needs its scheme: EM for an e-mail address or a four-digit code");
  }
  return Ok();
}

// Stops at the first problem, so the user gets one sentence at a time. The order here decides
// which one comes first.
Status validateInput(const CreateInput& in) {
  if (in.name.empty()) return invalid("name is required");
  if (limits::TooLong(in.name, limits::kShortText)) {
    return invalid(fmt::format("name must be {} characters or fewer", limits::kShortText));
  }
  // E-mail is optional; only a filled one has to parse as a mailbox.
  if (!in.email.empty() && !mailbox::Parse(in.email)) {
    return invalid("email address doesn't look valid");
  }
  TRY(limits::CheckLength("email address", in.email, limits::kShortText));
  // Only the byte length here; the table's own check counts characters.
  if (in.defaultCurrencyCode.size() != 3) {
    return invalid("currency code must be a 3-letter ISO code (e.g. USD, EUR, ZAR)");
  }
  if (in.paymentTermsDays > 365) return invalid("payment terms must be between 0 and 365 days");
  TRY(limits::CheckLength("code", in.code, limits::kShortText));
  TRY(limits::CheckLength("phone", in.phone, limits::kShortText));
  TRY(limits::CheckLength("billing address", in.billingAddress, limits::kLongText));
  TRY(limits::CheckLength("notes", in.notes, limits::kLongText));
  return validateEinvoiceFields(in);
}

// Constraint failures become sentences the user can act on.
Error mapErr(const db::Failure& failure) {
  using Kind = db::Constraint::Kind;
  const auto& broken = failure.constraint;
  // Without a broken constraint the failure is not about the user's data, so the original error is
  // passed on.
  if (!broken) return failure.error;
  // The clash can be reported by column or by the name of the index, so both are accepted. A
  // unique failure on anything else falls through to the raw error.
  if (broken->kind == Kind::Unique &&
      (broken->Covers("customers.code") || broken->name == "uq_customers_code_nonempty")) {
    return Error{"a customer with that code already exists", ErrorKind::Conflict};
  }
  // Reached when a customer that other records still refer to is deleted; archiving is offered
  // because it keeps the row.
  if (broken->kind == Kind::ForeignKey) {
    return Error{
        "this customer has invoices or recurring templates — archive the customer instead, or "
        "delete those first",
        ErrorKind::Conflict};
  }
  // The last line of defence after validateInput, for instance a currency of three bytes that are
  // not three characters.
  if (broken->kind == Kind::Check) {
    return Error{
        "couldn't save this customer — check the name is filled in and the currency is a "
        "3-letter code",
        ErrorKind::Invalid};
  }
  return failure.error;
}

// Tests only for emptiness, since normalizeInput has already trimmed the text. Storing a blank
// code as NULL also lets many customers go without one, as NULLs do not clash in a unique index.
std::optional<std::string> nullableString(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// Fills a customer in place, so unsearchedPage can scan straight into the element it has just
// added to the page.
void scanCustomerInto(const db::Stmt& st, Customer& c) {
  c.id = st.Int(0);
  c.code = st.OptText(1);
  c.name = st.Text(2);
  c.email = st.OptText(3);
  c.phone = st.OptText(4);
  c.billingAddress = st.OptText(5);
  c.defaultCurrencyCode = st.Text(6);
  c.paymentTermsDays = st.Int(7);
  c.notes = st.OptText(8);
  c.isArchived = st.Int(9) == 1;
  c.createdAt = st.Text(10);
  c.updatedAt = st.Text(11);
  // The remaining columns start at 12, and the list below must keep the order of kSelect; a swap
  // would compile and put texts in the wrong fields.
  int col = 12;
  for (auto* field : {&c.addressStreet, &c.addressLine2, &c.addressPostcode, &c.addressCity,
                      &c.addressSubdivision, &c.addressCountry, &c.vatId, &c.buyerReference,
                      &c.endpointScheme, &c.endpointId, &c.einvoiceFormat}) {
    *field = st.Text(col++);
  }
}

// `scratch` keeps its storage from row to row.
bool matchesSearch(const Customer& c, const std::string& search, std::string& scratch) {
  // The search must already be folded; the field is folded into scratch for the comparison. Code
  // and e-mail may be absent and then simply do not match.
  auto contains = [&](const std::string& field) {
    return casefold::Contains(scratch, field, search);
  };
  return contains(c.name) || (c.code && contains(*c.code)) || (c.email && contains(*c.email));
}

// The id settles ties between equal names, so the order is the same on each query and a customer
// is neither repeated nor skipped between pages.
constexpr const char* kListOrder = " ORDER BY name COLLATE NOCASE ASC, id ASC";

// The leading space lets the result follow a table name directly, and kListOrder can follow it in
// turn.
std::string whereOf(const ListFilter& filter) {
  return filter.includeArchived ? "" : " WHERE is_archived = 0";
}

// Customers whose name, code or e-mail may hold the search: index matches,
// and rows whose text has not been folded into the index yet.
constexpr const char* kCandidates =
    "SELECT rowid FROM customer_search WHERE customer_search MATCH ? "
    "UNION ALL SELECT id FROM search_pending WHERE entity = 'customer'";

// Every customer whose name, code or e-mail holds the search, in no order.
// Searches long enough for the trigram index check its candidates against
// the live text; shorter ones scan the index's folded text.
Result<std::vector<int64_t>> matchingIds(db::Conn& conn, const std::string& search) {
  // Text too short for the trigram index cannot be looked up in it, so ShortSearch takes over,
  // with a query for reading a customer's live text by id.
  if (!db::search::Indexable(search)) {
    return TRY_WRAP(db::search::ShortSearch(conn, db::search::Index::Customers, search, {},
                                            "SELECT name, code, email FROM customers WHERE id = ?"),
                    "query customers");
  }
  // A customer may appear in both halves of the candidates, but IN only tests membership, so its
  // row still comes back once.
  auto st =
      TRY_WRAP(conn.Prepare(fmt::format(
                   "SELECT id, name, code, email FROM customers WHERE id IN ({})", kCandidates)),
               "query customers");
  st.Bind(1, db::search::MatchQuery(search));
  std::vector<int64_t> ids;
  std::string scratch;
  // Candidates are only possible matches: rows waiting to be indexed are listed whatever they
  // contain, and indexed text may lag behind the table. The live text therefore decides, with NULL
  // columns counted as no match.
  auto contains = [&](int col) {
    return !st.IsNull(col) && casefold::Contains(scratch, st.View(col), search);
  };
  while (TRY_WRAP(st.Step(), "iterate customers rows")) {
    if (contains(1) || contains(2) || contains(3)) ids.push_back(st.Int(0));
  }
  return ids;
}

// The ids List answers without a search, in its order, from the name index.
Result<std::vector<int64_t>> listOrder(db::Conn& conn, const ListFilter& filter) {
  auto st = TRY_WRAP(conn.Prepare("SELECT id FROM customers" + whereOf(filter) + kListOrder),
                     "query customers");
  std::vector<int64_t> ids;
  while (TRY_WRAP(st.Step(), "iterate customers rows")) ids.push_back(st.Int(0));
  return ids;
}

// Every customer List answers for a search, in its order: the list order,
// kept until the books change, walked once keeping the matches.
Result<std::vector<int64_t>> searchedIds(db::Conn& conn, const ListFilter& filter,
                                         const std::string& search) {
  // The archive setting is part of the key because the two settings give different lists; sharing
  // one entry would show archived customers to callers who left them out.
  const auto order = TRY(conn.Keep<std::vector<int64_t>>(
      fmt::format("customer list order\x1f{}", filter.includeArchived),
      [&](db::Conn& c) { return listOrder(c, filter); }));
  // matchingIds knows nothing of the archive filter and returns its ids unordered. Walking the
  // kept order settles both: with an order of 5, 2, 9 and matches 9, 5, 7 the answer is 5, 9, and
  // 7 drops out because the list does not hold it.
  const db::search::IdSet matched(TRY(matchingIds(conn, search)));
  std::vector<int64_t> ids;
  if (matched.Empty()) return ids;
  for (int64_t id : *order) {
    if (matched.Contains(id)) ids.push_back(id);
  }
  return ids;
}

// Cuts one page from ids already in order and loads its customers one by one, so the cost follows
// the page size and not the number of matches. An id without a row fails the whole page.
Result<Page> pageOfIds(db::Conn& conn, const std::vector<int64_t>& ids, int64_t offset,
                       int64_t limit) {
  Page page{static_cast<int64_t>(ids.size()), {}};
  // An offset past the end still answers the total, with no customers, so the caller can tell how
  // far it may go.
  if (offset >= page.total) return page;
  // The end is clipped to the list: with 25 ids, offset 20 and limit 10, it is 25 rather than 30,
  // and the rows at 20 to 24 are loaded.
  const auto end = static_cast<size_t>(std::min(page.total, offset + limit));
  for (auto i = static_cast<size_t>(offset); i < end; ++i) {
    page.customers.push_back(TRY(loadByID(conn, ids[i])));
  }
  return page;
}

// Without a search both the count and the window come straight from the
// name indexes.
Result<Page> unsearchedPage(db::Conn& conn, const ListFilter& filter, int64_t offset,
                            int64_t limit) {
  const std::string where = whereOf(filter);
  Page page;
  {
    auto count =
        TRY_WRAP(conn.Prepare("SELECT COUNT(*) FROM customers" + where), "query customers");
    // COUNT(*) gives one row even for an empty table, so only an error matters here, not whether a
    // row came.
    TRY_WRAP(count.Step(), "query customers");
    page.total = count.Int(0);
  }
  // Saves the second query when the window starts past the last customer, as it also does for an
  // empty table at offset 0.
  if (offset >= page.total) return page;
  // The inner SELECT picks the window's ids, so full rows are read for that page alone. The order
  // is given twice because IN does not keep the inner one. Limit is bound before offset, as in the
  // text.
  auto st = TRY_WRAP(conn.Query(fmt::format("{} WHERE id IN (SELECT id FROM customers{}{} LIMIT ? "
                                            "OFFSET ?){}",
                                            kSelect, where, kListOrder, kListOrder),
                                limit, offset),
                     "query customers");
  while (TRY_WRAP(st.Step(), "iterate customers rows")) {
    scanCustomerInto(st, page.customers.emplace_back());
  }
  return page;
}

// Does the work for Service::Delete, which logs any failure in one place. The customer is loaded
// first, both to answer NotFound for an unknown id and because the name and record are needed for
// the trail after the row is gone.
Status deleteInternal(const Service& svc, int64_t id) {
  auto tx = TRY_WRAP(svc.db->Begin(), "begin tx");
  auto before = TRY(loadByID(tx.conn(), id));
  // Attempt keeps the constraint that failed, so a customer still in use gives the advice to
  // archive instead of a database message.
  if (auto deleted = tx->Attempt("DELETE FROM customers WHERE id = ?", id); !deleted) {
    return tl::unexpected(mapErr(deleted.error()));
  }
  if (tx->Changes() == 0) return Fail(kNotFound, ErrorKind::NotFound);
  TRY(activity::logTx(tx, svc.activity,
                      {.entityType = "customer",
                       .entityId = id,
                       .action = "delete",
                       .summary = fmt::format("Customer deleted: {}", before.name),
                       .before = json::Json(before)}));
  TRY_WRAP(tx.Commit(), "commit");
  return Ok();
}

}  // namespace

// The six parts are positional and must follow the order of postal::Address.
postal::Address PostalAddress(const Customer& c) {
  return {c.addressStreet, c.addressLine2,       c.addressPostcode,
          c.addressCity,   c.addressSubdivision, c.addressCountry};
}

// Used by the methods here both in plain reads and within a transaction, where it sees that
// transaction's own changes. A missing id is NotFound.
Result<Customer> loadByID(db::Conn& conn, int64_t id) {
  auto st = TRY(conn.Query(std::string(kSelect) + " WHERE id = ?", id));
  if (!TRY(st.Step())) return Fail(kNotFound, ErrorKind::NotFound);
  Customer c;
  scanCustomerInto(st, c);
  return c;
}

Result<Customer> Service::Create(const CreateInput& input) const {
  auto in = normalizeInput(input);
  // Validation needs no database, so bad input is refused before a transaction is opened.
  TRY(validateInput(in));
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto now = clock->Timestamp();
  // A new customer is never archived, so that column is a literal 0 and takes no placeholder; the
  // values below must skip it. Name, currency, payment terms and format are bound as they are,
  // while blank optional texts become NULL.
  auto inserted = tx->Attempt(
      "INSERT INTO customers (code, name, email, phone, billing_address, default_currency_code, "
      "payment_terms_days, notes, is_archived, created_at, updated_at, address_street, "
      "address_line2, address_postcode, address_city, address_subdivision, address_country, "
      "vat_id, buyer_reference, endpoint_scheme, endpoint_id, einvoice_format) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      nullableString(in.code), in.name, nullableString(in.email), nullableString(in.phone),
      nullableString(in.billingAddress), in.defaultCurrencyCode, in.paymentTermsDays,
      nullableString(in.notes), now, now, nullableString(in.addressStreet),
      nullableString(in.addressLine2), nullableString(in.addressPostcode),
      nullableString(in.addressCity), nullableString(in.addressSubdivision),
      nullableString(in.addressCountry), nullableString(in.vatId),
      nullableString(in.buyerReference), nullableString(in.endpointScheme),
      nullableString(in.endpointId), in.einvoiceFormat);
  if (!inserted) return tl::unexpected(mapErr(inserted.error()));
  // The row id has to be taken before the activity row is written, as that insert may replace it.
  // Loading the customer again returns what was really stored.
  auto created = TRY(loadByID(tx.conn(), tx->LastInsertId()));
  TRY(activity::logTx(tx, activity,
                      {.entityType = "customer",
                       .entityId = created.id,
                       .action = "create",
                       .summary = fmt::format("Customer created: {}", created.name),
                       .after = json::Json(created)}));
  TRY_WRAP(tx.Commit(), "commit");
  return created;
}

// Replaces each editable column with the input, so a field left blank is cleared, not kept. The
// archived flag and the creation time are untouched.
Result<Customer> Service::Update(int64_t id, const CreateInput& input) const {
  auto in = normalizeInput(input);
  TRY(validateInput(in));
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  // Besides supplying the trail's earlier record, this turns an unknown id into NotFound; the
  // UPDATE alone would succeed without changing a row.
  auto before = TRY(loadByID(tx.conn(), id));
  auto updated = tx->Attempt(
      "UPDATE customers SET code = ?, name = ?, email = ?, phone = ?, billing_address = ?, "
      "default_currency_code = ?, payment_terms_days = ?, notes = ?, updated_at = ?, "
      "address_street = ?, address_line2 = ?, address_postcode = ?, address_city = ?, "
      "address_subdivision = ?, address_country = ?, vat_id = ?, buyer_reference = ?, "
      "endpoint_scheme = ?, endpoint_id = ?, einvoice_format = ? WHERE id = ?",
      nullableString(in.code), in.name, nullableString(in.email), nullableString(in.phone),
      nullableString(in.billingAddress), in.defaultCurrencyCode, in.paymentTermsDays,
      nullableString(in.notes), clock->Timestamp(), nullableString(in.addressStreet),
      nullableString(in.addressLine2), nullableString(in.addressPostcode),
      nullableString(in.addressCity), nullableString(in.addressSubdivision),
      nullableString(in.addressCountry), nullableString(in.vatId),
      nullableString(in.buyerReference), nullableString(in.endpointScheme),
      nullableString(in.endpointId), in.einvoiceFormat, id);
  if (!updated) return tl::unexpected(mapErr(updated.error()));
  auto after = TRY(loadByID(tx.conn(), id));
  TRY(activity::logTx(tx, activity,
                      {"customer", id, "update", fmt::format("Customer updated: {}", after.name),
                       json::Json(before), json::Json(after)}));
  TRY_WRAP(tx.Commit(), "commit");
  return after;
}

// Failures are logged here whatever their cause, including an unknown id or a customer still in
// use, and are then returned unchanged.
Status Service::Delete(int64_t id) const {
  auto done = deleteInternal(*this, id);
  if (!done) logging::Error("customer delete failed", {{"id", id}, {"err", done.error()}});
  return done;
}

Result<Customer> Service::SetArchived(int64_t id, bool archived) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto before = TRY(loadByID(tx.conn(), id));
  // Asking for the state the customer already has succeeds without a new change time or an
  // activity entry, so repeating a request leaves no trace.
  if (before.isArchived == archived) {
    TRY_WRAP(tx.Commit(), "commit");
    return before;
  }
  auto changed = tx->Attempt("UPDATE customers SET is_archived = ?, updated_at = ? WHERE id = ?",
                             archived, clock->Timestamp(), id);
  if (!changed) return tl::unexpected(mapErr(changed.error()));
  auto after = TRY(loadByID(tx.conn(), id));
  const char* word = archived ? "archived" : "restored";
  TRY(activity::logTx(
      tx, activity,
      {"customer", id, archived ? "archive" : "restore",
       fmt::format("Customer {}: {}", word, after.name), json::Json(before), json::Json(after)}));
  TRY_WRAP(tx.Commit(), "commit");
  return after;
}

Result<Customer> Service::Get(int64_t id) const {
  return db->Read([&](db::Conn& conn) { return loadByID(conn, id); });
}

// Returns the full list without paging. Unlike ListPage it does not use the search index: it folds
// and compares the text of each row the query returns.
Result<std::vector<Customer>> Service::List(const ListFilter& filter) const {
  TRY(limits::CheckLength("search text", text::Trim(filter.search), limits::kShortText));
  // Trimmed and folded once for all rows; a search of only spaces becomes empty and keeps
  // everyone.
  auto search = casefold::Fold(text::Trim(filter.search));
  std::string sql = kSelect + whereOf(filter) + kListOrder;
  return db->Read([&](db::Conn& conn) -> Result<std::vector<Customer>> {
    auto st = TRY_WRAP(conn.Prepare(sql), "query customers");
    std::vector<Customer> out;
    std::string scratch;
    while (TRY_WRAP(st.Step(), "iterate customers rows")) {
      // A fresh customer for each row, because a kept one is moved into the result.
      Customer c;
      scanCustomerInto(st, c);
      // Filtered after the query so the order stays the query's.
      if (search.empty() || matchesSearch(c, search, scratch)) out.push_back(std::move(c));
    }
    return out;
  });
}

Result<Page> Service::ListPage(const ListFilter& filter, int64_t offset, int64_t limit) const {
  TRY(limits::CheckPage(offset, limit));
  TRY(limits::CheckLength("search text", text::Trim(filter.search), limits::kShortText));
  const auto search = casefold::Fold(text::Trim(filter.search));
  return db->Read([&](db::Conn& conn) -> Result<Page> {
    // Handled apart because an empty search would match everyone, and the database can count and
    // cut that list without gathering ids.
    if (search.empty()) return unsearchedPage(conn, filter, offset, limit);
    // The key joins the archive setting and the folded search, so searches differing only in
    // letter case or outer spaces share one result. Offset and limit are left out on purpose:
    // turning to the next page uses the same ids and only cuts another window.
    auto ids = TRY(db::search::KeepLastSearch(
        conn, "customer", fmt::format("{}\x1f{}", filter.includeArchived, search),
        [&](db::Conn& c) { return searchedIds(c, filter, search); }));
    return pageOfIds(conn, *ids, offset, limit);
  });
}

}  // namespace ledgora::customers
