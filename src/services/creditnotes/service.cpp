/*
 * Creates, edits, deletes, issues, lists and renders credit notes that take back part or all of an
 * invoice. Create and Update both run contentFor, which checks the input against the invoice, and
 * then writeContentTx, which stores the lines and exemptions and sums the totals from the stored
 * rows. Issue repeats the invoice checks, because other credits may have been issued since the
 * draft was saved, then marks the note issued and has the invoice's totals and status worked out
 * again. The four writing methods share one shape: begin, load, check, write, log, commit. A
 * failed step returns before the commit.
 */
#include "creditnotes/service.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/limits.h"
#include "base/text.h"
#include "casefold/casefold.h"
#include "dates/dates.h"
#include "decimal/decimal.h"
#include "invoices/einvoice_data.h"
#include "invoices/lines.h"
#include "invoices/render.h"
#include "invoices/service.h"

namespace ledgora::creditnotes {
namespace {

using decimal::Decimal;

// Create takes a number from this series and Delete offers it back. Both must name the same
// series, or a released number would go to the wrong counter.
constexpr invoices::NumberSeries kNumbers{"CREDIT_NOTE_NUMBER_PREFIX", "CREDIT_NOTE_NUMBER_NEXT",
                                          "CREDIT_NOTE_NUMBER_PADDING", "credit note"};
// Names the table and key column for the invoice module's shared exemption code, so writeContentTx
// and loadDetail reach the same rows.
constexpr invoices::ExemptionTable kExemptions{"credit_note_vat_exemptions", "credit_note_id"};

// scanCreditNote reads these columns by position, and ListPage searches columns 1, 3 and 6, so a
// column added anywhere but at the end shifts both. The aliases n, i and c are used again by
// whereOf and kListOrder. Customer name, e-mail and address come from the customer's row as it
// stands now, not as it stood when the note was made. The inner joins mean a note is found only
// while its invoice and customer rows exist.
constexpr std::string_view kSelectCreditNote =
    "SELECT n.id, n.number, n.invoice_id, i.number, i.issue_date, n.customer_id, c.name, c.email, "
    "c.billing_address, n.issue_date, n.currency_code, n.status, n.subtotal, n.tax_total, "
    "n.total, n.amount_refunded, n.reason, n.notes, n.footer_override, n.issued_at, "
    "n.created_at, n.updated_at FROM credit_notes n JOIN invoices i ON i.id = n.invoice_id "
    "JOIN customers c ON c.id = n.customer_id";

// Newest first, as the invoices list.
constexpr std::string_view kListOrder = " ORDER BY n.issue_date DESC, n.id DESC";

// Shared by Update and Delete; Issue has its own sentence for a note that is already issued.
constexpr const char* kFinal =
    "An issued credit note is final: it can be neither edited nor deleted.";

tl::unexpected<Error> invalid(std::string message) {
  return Fail(std::move(message), ErrorKind::Invalid);
}

tl::unexpected<Error> notFound() {
  return Fail("credit note not found", ErrorKind::NotFound);
}

// Blank optional text is stored as NULL; anything else exactly as given.
std::optional<std::string> nullableString(const std::string& s) {
  if (text::Trim(s).empty()) return std::nullopt;
  return s;
}

// Two decimals whatever the stored precision, so 12.5 in EUR reads "EUR 12.50". For messages only;
// stored amounts use String().
std::string money(const std::string& currency, const Decimal& amount) {
  return fmt::format("{} {}", currency, amount.StringFixed(2));
}

// The numbers follow the column order of kSelectCreditNote. ListPage calls this only for the rows
// it keeps, so it must not step the statement.
CreditNote scanCreditNote(const db::Stmt& s) {
  CreditNote v;
  v.id = s.Int(0);
  v.number = s.Text(1);
  v.invoiceId = s.Int(2);
  v.invoiceNumber = s.Text(3);
  v.invoiceIssueDate = s.Text(4);
  v.customerId = s.Int(5);
  v.customerName = s.Text(6);
  v.customerEmail = s.Text(7);
  v.customerBillingAddress = s.Text(8);
  v.issueDate = s.Text(9);
  v.currencyCode = s.Text(10);
  v.status = s.Text(11);
  v.subtotal = s.Text(12);
  v.taxTotal = s.Text(13);
  v.total = s.Text(14);
  v.amountRefunded = s.Text(15);
  v.reason = s.OptText(16);
  v.notes = s.OptText(17);
  v.footerOverride = s.OptText(18);
  v.issuedAt = s.Text(19);
  v.createdAt = s.Text(20);
  v.updatedAt = s.Text(21);
  return v;
}

Result<CreditNote> loadCreditNote(db::Conn& conn, int64_t id) {
  auto stmt = TRY_WRAP(conn.Query(std::string(kSelectCreditNote) + " WHERE n.id = ?", id),
                       "query credit note");
  // Step answers false when there is no row, which is a missing note rather than a database error,
  // so it gets the NotFound kind.
  if (!TRY_WRAP(stmt.Step(), "read credit note")) return notFound();
  return scanCreditNote(stmt);
}

// The credit note as the activity trail keeps it: its record and its exemptions.
json::Json activityRecord(const Detail& d) {
  json::Json j = d.creditNote;
  j["vatExemptions"] = d.vatExemptions;
  return j;
}

// Drops invoiceLineId, which the invoice code has no field for, so that credit lines go through
// the same validation and arithmetic as invoice lines. Anything that needs the link must read it
// from the original LineInput.
invoices::LineInput asInvoiceLine(const LineInput& l) {
  return invoices::LineInput{l.description, l.quantity,       l.unitPrice, l.discountPercent,
                             l.taxLabel,    l.taxRatePercent, l.unitCode,  l.vatCategory};
}

// The invoice line's own id goes first and becomes invoiceLineId, which is how a full credit
// records the line each of its lines takes back. The values are positional, so their order must
// follow LineInput.
LineInput copyOf(const invoices::Line& l) {
  return LineInput{l.id,       l.description,    l.quantity, l.unitPrice,  l.discountPercent,
                   l.taxLabel, l.taxRatePercent, l.unitCode, l.vatCategory};
}

// Run when a draft is created or updated and again when it is issued, as the invoice's status may
// change in between.
Status checkCreditable(const invoices::Invoice& inv) {
  if (inv.status == invoices::kSent || inv.status == invoices::kOverdue ||
      inv.status == invoices::kPaid) {
    return Ok();
  }
  // A draft gets its own advice because it can still be edited or deleted. Whatever is left after
  // this test is reported as void, so a new invoice status would need its own branch here.
  if (inv.status == invoices::kDraft) {
    return invalid(fmt::format(
        "Invoice {} is still a draft: only a sent, overdue or paid invoice can be credited. Edit "
        "or delete the draft instead.",
        inv.number));
  }
  return invalid(fmt::format(
      "Invoice {} is void: only a sent, overdue or paid invoice can be credited.", inv.number));
}

// The lines the credit will hold: every invoice line for a full credit,
// otherwise those given, each naming at most a line of this invoice.
Result<std::vector<LineInput>> creditLines(const CreateInput& in, const invoices::Detail& inv) {
  // With full set, in.lines is ignored. The copied lines skip ValidateLineSet, as they are taken
  // from the stored invoice.
  if (in.full) {
    std::vector<LineInput> out;
    for (const auto& l : inv.lines) out.push_back(copyOf(l));
    return out;
  }
  if (in.lines.empty()) return invalid("A partial credit needs at least one line.");
  std::vector<invoices::LineInput> checked;
  for (size_t i = 0; i < in.lines.size(); ++i) {
    const auto& l = in.lines[i];
    // Zero means the line credits no particular invoice line. Any other id must belong to this
    // invoice, otherwise the note would point at a line of another one.
    if (l.invoiceLineId != 0 &&
        std::none_of(inv.lines.begin(), inv.lines.end(),
                     [&](const invoices::Line& own) { return own.id == l.invoiceLineId; })) {
      return invalid(fmt::format("line {}: the line it credits is not on invoice {}.", i + 1,
                                 inv.invoice.number));
    }
    checked.push_back(asInvoiceLine(l));
  }
  // The set is validated as a whole after the loop, so a wrong line reference is reported before a
  // bad quantity or price. What is returned is the original input, which still holds
  // invoiceLineId.
  TRY(invoices::ValidateLineSet(checked));
  return in.lines;
}

// Works out the credit before anything is written, so that contentFor can compare it with the
// invoice first. The stored totals are summed separately in writeContentTx.
Decimal totalOf(const std::vector<LineInput>& lines) {
  Decimal sum;
  for (const auto& l : lines) sum += invoices::parsedLineTotal(asInvoiceLine(l));
  return sum;
}

// What the invoice's other issued credit notes already took off it.
Result<Decimal> issuedCreditsTx(db::Tx& tx, int64_t invoiceId, int64_t exceptId) {
  // Only issued notes count, so several drafts may together exceed the invoice; the excess is
  // refused when the one that would cross the limit is issued. The amounts are added as Decimal
  // here because SUM in SQLite would turn stored text into floating point.
  auto stmt = TRY_WRAP(tx->Query("SELECT total FROM credit_notes WHERE invoice_id = ? AND "
                                 "status = 'issued' AND id <> ?",
                                 invoiceId, exceptId),
                       "scan credit notes");
  Decimal sum;
  while (TRY_WRAP(stmt.Step(), "iterate credit notes")) {
    sum += TRY_WRAP(decimal::Parse(stmt.Text(0)), "credit note total");
  }
  return sum;
}

// A credit is positive and, with the invoice's issued credits, no more than
// the invoice charged.
Status checkWithinInvoiceTx(db::Tx& tx, const invoices::Invoice& inv, const Decimal& credit,
                            int64_t exceptId) {
  // Zero is refused as well as a negative sum, so lines of 50.00 and -50.00 make no credit note.
  if (credit.Sign() <= 0) {
    return invalid(
        fmt::format("A credit note must credit a positive amount; these lines come to {}.",
                    money(inv.currencyCode, credit)));
  }
  // The limit is what the invoice charged, not what is still owed on it, so a paid invoice can be
  // credited in full.
  const Decimal charged = TRY_WRAP(decimal::Parse(inv.total), "invoice total");
  const Decimal credits = TRY(issuedCreditsTx(tx, inv.id, exceptId)) + credit;
  // Reaching the charged amount exactly is allowed. With 100.00 charged and 70.00 already issued,
  // a credit of 30.00 passes and one of 30.01 is refused, because it would bring the credits to
  // 100.01.
  if (credits <= charged) return Ok();
  return invalid(fmt::format(
      "This credit of {} would bring the credits on invoice {} to {}, more than the {} it charged.",
      money(inv.currencyCode, credit), inv.number, money(inv.currencyCode, credits),
      money(inv.currencyCode, charged)));
}

Result<std::string> issueDateOf(const CreateInput& in, const invoices::Invoice& inv,
                                const clock::Clock& clock) {
  // A blank date means today by the service's clock, and it goes through the same checks as a
  // typed one.
  const std::string date =
      text::Trim(in.issueDate).empty() ? clock.Today() : std::string(text::Trim(in.issueDate));
  if (auto d = dates::ParseAccountingDate(date); !d) {
    // Only the message is kept from the wrapped error; invalid() then sets the kind to Invalid,
    // whatever kind the parser gave.
    return invalid(Wrap("invalid issue date", d.error()).message);
  }
  // The dates are compared as text, which gives calendar order only while both are written year
  // first with fixed widths. The same day as the invoice is allowed.
  if (date < inv.issueDate) {
    return invalid(fmt::format("A credit note can't be dated before the invoice it corrects ({}).",
                               inv.issueDate));
  }
  return date;
}

// The length is measured on the text as given, spaces included, because nullableString stores it
// untrimmed.
Status checkTexts(const CreateInput& in) {
  TRY(limits::CheckLength("reason", in.reason, limits::kLongText));
  TRY(limits::CheckLength("notes", in.notes, limits::kLongText));
  return limits::CheckLength("footer", in.footerOverride, limits::kLongText);
}

// Expects lines that have passed creditLines and a note whose old lines are gone, as it only
// inserts. Numbers are parsed again and stored in Decimal's own text form instead of the user's
// typing, and the three line amounts are worked out from the same parsed values.
Status insertLinesTx(db::Tx& tx, int64_t id, const std::vector<LineInput>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const size_t n = i + 1;
    Decimal q = TRY_WRAP(invoices::readNumber(l.quantity), fmt::format("line {} quantity", n));
    Decimal p = TRY_WRAP(invoices::readNumber(l.unitPrice), fmt::format("line {} unit price", n));
    Decimal d =
        TRY_WRAP(invoices::readNumber(l.discountPercent), fmt::format("line {} discount", n));
    Decimal r =
        TRY_WRAP(invoices::readNumber(l.taxRatePercent), fmt::format("line {} tax rate", n));
    const auto f = invoices::lineFigures(q, p, d, r);
    // An unlinked line stores NULL instead of 0, since 0 is no line's id. loadDetail turns the
    // NULL back into 0.
    std::optional<int64_t> credited;
    if (l.invoiceLineId != 0) credited = l.invoiceLineId;
    TRY_WRAP(tx->Exec("INSERT INTO credit_note_lines (credit_note_id, invoice_line_id, position, "
                      "description, quantity, unit_price, discount_percent, tax_label, "
                      "tax_rate_percent, line_subtotal, line_tax, line_total, unit_code, "
                      "vat_category) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      id, credited, static_cast<int64_t>(i), std::string(text::Trim(l.description)),
                      q.String(), p.String(), d.String(), nullableString(l.taxLabel), r.String(),
                      f.subtotal.String(), f.tax.String(), f.total.String(),
                      invoices::storedUnit(l.unitCode), invoices::storedCategory(l.vatCategory)),
             fmt::format("save line {}", n));
  }
  return Ok();
}

// Lines, exemptions and the totals summed from the stored lines.
Status writeContentTx(db::Tx& tx, int64_t id, const std::vector<LineInput>& lines,
                      const std::vector<invoices::VatExemption>& exemptions) {
  // Lines are replaced as a set rather than matched one by one, so after an update they have new
  // rows and ids. On a new note this deletes nothing.
  TRY_WRAP(tx->Exec("DELETE FROM credit_note_lines WHERE credit_note_id = ?", id), "clear lines");
  TRY(insertLinesTx(tx, id, lines));
  TRY(invoices::replaceExemptionsTx(tx, kExemptions, id, exemptions));
  Decimal subtotal, tax, total;
  {
    // Reading the amounts back makes the note's totals the exact sum of its stored lines. The
    // inner block ends the statement before the UPDATE below runs.
    auto stmt = TRY_WRAP(tx->Query("SELECT line_subtotal, line_tax, line_total FROM "
                                   "credit_note_lines WHERE credit_note_id = ?",
                                   id),
                         "scan lines");
    while (TRY_WRAP(stmt.Step(), "iterate line totals")) {
      subtotal += TRY_WRAP(decimal::Parse(stmt.Text(0)), "line subtotal");
      tax += TRY_WRAP(decimal::Parse(stmt.Text(1)), "line tax");
      total += TRY_WRAP(decimal::Parse(stmt.Text(2)), "line total");
    }
  }
  TRY_WRAP(tx->Exec("UPDATE credit_notes SET subtotal = ?, tax_total = ?, total = ? WHERE id = ?",
                    subtotal.String(), tax.String(), total.String(), id),
           "write totals");
  return Ok();
}

// What a draft will hold once the input is checked against its invoice.
struct Content {
  std::string issueDate;
  std::vector<LineInput> lines;
  std::vector<invoices::VatExemption> exemptions;
};

// The common gate for Create and Update; it only reads, so a refusal here leaves nothing to undo.
// selfId is the note being edited, which is kept out of the sum of other credits. Create passes 0,
// as its note has no row yet. An empty exemption list stands for the invoice's own list, also on
// an update, so leaving it empty does not clear the reasons.
Result<Content> contentFor(db::Tx& tx, const CreateInput& in, const invoices::Detail& inv,
                           int64_t selfId, const clock::Clock& clock) {
  TRY(checkCreditable(inv.invoice));
  TRY(checkTexts(in));
  Content c;
  c.issueDate = TRY(issueDateOf(in, inv.invoice, clock));
  c.lines = TRY(creditLines(in, inv));
  // The invoice's reasons hold for lines copied from it unless others are given.
  c.exemptions = TRY(
      invoices::CleanExemptions(in.vatExemptions.empty() ? inv.vatExemptions : in.vatExemptions));
  // Comes last because it needs the final lines. For a full credit those are the invoice's own, so
  // any credit already issued makes a second full one too large.
  TRY(checkWithinInvoiceTx(tx, inv.invoice, totalOf(c.lines), selfId));
  return c;
}

// Hands the shared invoice renderer a way to read the note through svc.Get, so the returned pair
// holds both the detail and the PDF bytes.
Result<std::pair<Detail, std::string>> getAndRender(const Service& svc, int64_t id) {
  return invoices::renderDocument(svc.renderer, "credit note", "creditNoteId", id,
                                  [&](int64_t read) { return svc.Get(read); });
}

// An empty status and ids of 0 or less mean no filter on that field. Status "draft" with invoice 7
// gives " WHERE n.status = ? AND n.invoice_id = ?", with the leading space needed to join it to
// the SELECT. Values are never put into the text; bindFilter supplies them.
std::string whereOf(const ListFilter& filter) {
  std::vector<std::string> terms;
  if (!filter.status.empty()) terms.emplace_back("n.status = ?");
  if (filter.customerId > 0) terms.emplace_back("n.customer_id = ?");
  if (filter.invoiceId > 0) terms.emplace_back("n.invoice_id = ?");
  std::string where;
  for (const auto& t : terms) where += (where.empty() ? " WHERE " : " AND ") + t;
  return where;
}

// Must test the same conditions in the same order as whereOf, or values land on the wrong
// placeholders. For status "draft" and invoice 7 it binds "draft" at 1 and 7 at 2, since the
// skipped customer uses up no index.
int bindFilter(db::Stmt& stmt, const ListFilter& filter) {
  int index = 0;
  if (!filter.status.empty()) stmt.Bind(++index, filter.status);
  if (filter.customerId > 0) stmt.Bind(++index, filter.customerId);
  if (filter.invoiceId > 0) stmt.Bind(++index, filter.invoiceId);
  return index;
}

}  // namespace

// Gathers the note, its lines, refunds and exemptions into one Detail. The note is read first, so
// a missing id ends in NotFound before the other queries run. The writing methods call it inside
// their transaction to see their own uncommitted changes.
Result<Detail> loadDetail(db::Conn& conn, int64_t id) {
  Detail d;
  d.creditNote = TRY(loadCreditNote(conn, id));
  {
    auto stmt =
        TRY_WRAP(conn.Query("SELECT id, credit_note_id, COALESCE(invoice_line_id, 0), position, "
                            "description, quantity, unit_price, discount_percent, tax_label, "
                            "tax_rate_percent, line_subtotal, line_tax, line_total, unit_code, "
                            "vat_category FROM credit_note_lines WHERE credit_note_id = ? "
                            "ORDER BY position ASC, id ASC",
                            id),
                 "query lines");
    while (TRY_WRAP(stmt.Step(), "iterate lines")) {
      // Filled by position, so the SELECT list and the fields of Line must keep the same order.
      d.lines.push_back(Line{stmt.Int(0), stmt.Int(1), stmt.Int(2), static_cast<int>(stmt.Int(3)),
                             stmt.Text(4), stmt.Text(5), stmt.Text(6), stmt.Text(7), stmt.Text(8),
                             stmt.Text(9), stmt.Text(10), stmt.Text(11), stmt.Text(12),
                             stmt.Text(13), stmt.Text(14)});
    }
  }
  {
    auto stmt = TRY_WRAP(
        conn.Query("SELECT id, credit_note_id, refund_date, amount, method, reference, notes, "
                   "created_at FROM credit_note_refunds WHERE credit_note_id = ? "
                   "ORDER BY refund_date DESC, id DESC",
                   id),
        "query refunds");
    while (TRY_WRAP(stmt.Step(), "iterate refunds")) {
      d.refunds.push_back(Refund{stmt.Int(0), stmt.Int(1), stmt.Text(2), stmt.Text(3),
                                 stmt.OptText(4), stmt.OptText(5), stmt.OptText(6), stmt.Text(7)});
    }
  }
  d.vatExemptions = TRY(invoices::loadExemptions(conn, kExemptions, id));
  return d;
}

// The INSERT leaves the totals out; writeContentTx fills them once the lines exist. The detail is
// then loaded again, so the log and the caller see the stored values.
Result<Detail> Service::Create(const CreateInput& in) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto inv = TRY(invoices::loadDetail(tx.conn(), in.invoiceId));
  // The invoice is read and checked inside the transaction that writes the note, so the checks and
  // the insert work on the same data.
  const auto content = TRY(contentFor(tx, in, inv, 0, *clock));
  // Taken only after the input has passed, so a refused note does not use up a number.
  auto number = TRY(invoices::nextNumberTx(tx, *clock, kNumbers));
  const auto now = clock->Timestamp();
  // Attempt is used instead of Exec because its error names the broken constraint. Customer and
  // currency are taken from the invoice, not from the input, so the amounts can be compared
  // without conversion.
  auto inserted = tx->Attempt(
      "INSERT INTO credit_notes (number, invoice_id, customer_id, issue_date, currency_code, "
      "status, reason, notes, footer_override, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, 'draft', ?, ?, ?, ?, ?)",
      number, inv.invoice.id, inv.invoice.customerId, content.issueDate, inv.invoice.currencyCode,
      nullableString(in.reason), nullableString(in.notes), nullableString(in.footerOverride), now,
      now);
  if (!inserted) {
    // A unique violation is reported as a number already in use, which the user can cure by moving
    // the series on. Other failures pass through unchanged.
    if (inserted.error().constraint &&
        inserted.error().constraint->kind == db::Constraint::Kind::Unique) {
      return Fail(
          "a credit note with that number already exists — adjust the next number in "
          "Settings",
          ErrorKind::Conflict);
    }
    return tl::unexpected(inserted.error().error);
  }
  // Must be read before the lines are inserted, as each later insert replaces the connection's
  // last row id.
  const int64_t id = tx->LastInsertId();
  TRY(writeContentTx(tx, id, content.lines, content.exemptions));
  auto detail = TRY(loadDetail(tx.conn(), id));
  const auto& cn = detail.creditNote;
  TRY(activity::logTx(tx, activity,
                      {.entityType = "credit_note",
                       .entityId = id,
                       .action = "create",
                       .summary = fmt::format("Credit note {} created against invoice {} for {}, "
                                              "{} {}",
                                              cn.number, cn.invoiceNumber, cn.customerName,
                                              cn.currencyCode, cn.total),
                       .after = activityRecord(detail)}));
  TRY_WRAP(tx.Commit(), "commit");
  return detail;
}

Result<Detail> Service::Update(int64_t id, const CreateInput& in) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto before = TRY(loadDetail(tx.conn(), id));
  // The status is taken from the stored row in this transaction, so a note issued in the meantime
  // cannot be edited.
  if (before.creditNote.status != kDraft) return invalid(kFinal);
  // Uses the invoice the note already belongs to; an invoice id in the input has no effect, and
  // the customer and currency columns are not rewritten either.
  auto inv = TRY(invoices::loadDetail(tx.conn(), before.creditNote.invoiceId));
  const auto content = TRY(contentFor(tx, in, inv, id, *clock));
  TRY_WRAP(tx->Exec("UPDATE credit_notes SET issue_date = ?, reason = ?, notes = ?, "
                    "footer_override = ?, updated_at = ? WHERE id = ?",
                    content.issueDate, nullableString(in.reason), nullableString(in.notes),
                    nullableString(in.footerOverride), clock->Timestamp(), id),
           "update credit note");
  TRY(writeContentTx(tx, id, content.lines, content.exemptions));
  auto after = TRY(loadDetail(tx.conn(), id));
  TRY(activity::logTx(
      tx, activity,
      {"credit_note", id, "update", fmt::format("Credit note {} updated", after.creditNote.number),
       activityRecord(before), activityRecord(after)}));
  TRY_WRAP(tx.Commit(), "commit");
  return after;
}

// The whole note is loaded first because its number and its record for the activity trail are
// still needed once the row is gone.
Status Service::Delete(int64_t id) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto before = TRY(loadDetail(tx.conn(), id));
  const auto& cn = before.creditNote;
  if (cn.status != kDraft) return invalid(kFinal);
  TRY_WRAP(tx->Exec("DELETE FROM credit_notes WHERE id = ?", id), "delete credit note");
  // The last number goes back to the series; an earlier draft's stays a gap
  // in the drafts, never among issued notes, as it is never issued.
  const bool released = TRY(invoices::releaseNumberTx(tx, *clock, kNumbers, cn.number));
  TRY(activity::logTx(
      tx, activity,
      {.entityType = "credit_note",
       .entityId = id,
       .action = "delete",
       .summary = released ? fmt::format("Credit note {} deleted; its number will be used again",
                                         cn.number)
                           : fmt::format("Credit note {} deleted", cn.number),
       .before = activityRecord(before)}));
  TRY_WRAP(tx.Commit(), "commit");
  return Ok();
}

// The draft's stored content is issued as it stands; no input is taken and the lines are not
// worked out again.
Result<Detail> Service::Issue(int64_t id) const {
  auto tx = TRY_WRAP(db->Begin(), "begin tx");
  auto before = TRY(loadDetail(tx.conn(), id));
  const auto& cn = before.creditNote;
  if (cn.status != kDraft) {
    return invalid(fmt::format("Credit note {} is already issued.", cn.number));
  }
  auto inv = TRY(invoices::loadInvoice(tx.conn(), cn.invoiceId));
  TRY(checkCreditable(inv));
  // The stored total is checked afresh. Two drafts of 60.00 against an invoice of 100.00 can both
  // be saved, but once the first is issued the second would bring the credits to 120.00 and is
  // refused here.
  TRY(checkWithinInvoiceTx(tx, inv, TRY_WRAP(decimal::Parse(cn.total), "credit note total"), id));
  const auto now = clock->Timestamp();
  TRY_WRAP(tx->Exec("UPDATE credit_notes SET status = 'issued', issued_at = ?, updated_at = ? "
                    "WHERE id = ?",
                    now, now, id),
           "issue credit note");
  // Has to follow the status change so that the recomputation finds this note issued. The
  // invoice's status is settled after that, from the new figures.
  TRY(invoices::recomputeTotals(tx, cn.invoiceId));
  TRY(invoices::autoFlipStatus(tx, cn.invoiceId, *clock));
  auto after = TRY(loadDetail(tx.conn(), id));
  // Only the fields that issuing changes are logged, not the full record. cn still refers to the
  // state before, which is fine for the summary because issuing leaves the number and total alone.
  TRY(activity::logTx(
      tx, activity,
      {"credit_note", id, "issue",
       fmt::format("Credit note {} issued: invoice {} credited {} {}", cn.number, cn.invoiceNumber,
                   cn.currencyCode, cn.total),
       json::Json{{"status", kDraft}}, json::Json{{"status", kIssued}, {"issuedAt", now}}}));
  TRY_WRAP(tx.Commit(), "commit");
  return after;
}

Result<Detail> Service::Get(int64_t id) const {
  return db->Read([&](db::Conn& conn) { return loadDetail(conn, id); });
}

Result<Page> Service::ListPage(const ListFilter& filter, int64_t offset, int64_t limit) const {
  TRY(limits::CheckPage(offset, limit));
  TRY(limits::CheckLength("search text", text::Trim(filter.search), limits::kShortText));
  // The search is trimmed and folded once, here, and each row's text is folded when compared. A
  // search of only spaces becomes empty and matches every row.
  const auto search = casefold::Fold(text::Trim(filter.search));
  return db->Read([&](db::Conn& conn) -> Result<Page> {
    // A plain scan folding each row: credit notes are a small share of the
    // invoices, so they need no search index of their own.
    auto stmt = TRY_WRAP(
        conn.Prepare(std::string(kSelectCreditNote) + whereOf(filter) + std::string(kListOrder)),
        "query credit notes");
    bindFilter(stmt, filter);
    std::string folded;
    // Reuses one buffer for the folded text from row to row. The columns passed below are the
    // credit note number, the invoice number and the customer name.
    auto matches = [&](int col) { return casefold::Contains(folded, stmt.View(col), search); };
    Page page;
    while (TRY_WRAP(stmt.Step(), "iterate credit notes")) {
      if (!search.empty() && !matches(1) && !matches(3) && !matches(6)) continue;
      // page.total is the number of matches before this row, so it serves as the row's index. With
      // offset 20 and limit 10, the rows met at totals 20 to 29 are kept. The scan goes on to the
      // end after that, because the page also reports the full count.
      if (page.total >= offset && page.total < offset + limit) {
        page.creditNotes.push_back(scanCreditNote(stmt));
      }
      ++page.total;
    }
    return page;
  });
}

Result<std::string> Service::RenderPDF(int64_t id) const {
  auto rendered = TRY(getAndRender(*this, id));
  // The move is needed because a member of a local is not moved on return by itself; without it
  // the PDF bytes would be copied.
  return std::move(rendered.second);
}

// Gives code outside this namespace's private part the same read and render in one call, without
// loading the note twice.
Result<std::pair<Detail, std::string>> GetAndRenderPDF(const Service& svc, int64_t id) {
  return getAndRender(svc, id);
}

}  // namespace ledgora::creditnotes
