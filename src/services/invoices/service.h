#pragma once
// The invoice service: numbering, create/update/delete, reads and lists,
// PDF hand-off, status changes, payments and the overdue sweep. Every write
// is one transaction together with its activity row.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "activity/activity.h"
#include "base/error.h"
#include "clock/clock.h"
#include "dates/dates.h"
#include "db/db.h"
#include "invoices/lines.h"
#include "invoices/records.h"
#include "settings/settings.h"

namespace ledgora::invoices {

// The invoice PDF as raw bytes.
using PDFRenderer = std::function<Result<std::string>(const Detail&)>;

struct Service {
  std::shared_ptr<db::Db> db;
  const activity::Service* activity = nullptr;  // absent: changes are not logged
  const settings::Service* settings = nullptr;
  PDFRenderer renderer;                               // empty: rendering is refused
  const clock::Clock* clock = &clock::SystemClock();  // today's date and the stamps written

  Result<Detail> Create(const CreateInput& in) const;
  Result<Detail> Update(int64_t id, const CreateInput& in) const;
  Status Delete(int64_t id) const;
  Result<Detail> Get(int64_t id) const;
  Result<std::vector<Invoice>> List(const ListFilter& filter) const;
  // Rows offset .. offset + limit - 1 of what List answers for the filter,
  // and how many it answers in all.
  Result<Page> ListPage(const ListFilter& filter, int64_t offset, int64_t limit) const;
  Result<std::string> RenderPDF(int64_t id) const;

  Result<Invoice> ChangeStatus(int64_t id, const std::string& status) const;
  Result<Detail> RecordPayment(int64_t invoiceId, const PaymentInput& in) const;
  Result<Detail> DeletePayment(int64_t paymentId) const;
  // Returns how many invoices changed status.
  Result<int64_t> MarkOverdue() const;
  Result<Detail> RecordEmailSent(int64_t id, const std::string& recipient) const;
};

// Creates inside the caller's transaction (which it never ends), taking
// the number from the numbering settings stored in that transaction.
Result<Detail> CreateTx(db::Tx& tx, const activity::Service* activity, const clock::Clock& clock,
                        const CreateInput& in);

// For callers that need the invoice as well as its PDF.
Result<std::pair<Detail, std::string>> GetAndRenderPDF(const Service& svc, int64_t id);

// A document number series kept in settings: its three keys, and the
// document's name as its messages say it.
struct NumberSeries {
  const char* prefixKey;
  const char* nextKey;
  const char* paddingKey;
  const char* document;
};
inline constexpr NumberSeries kInvoiceNumbers{"INVOICE_NUMBER_PREFIX", "INVOICE_NUMBER_NEXT",
                                              "INVOICE_NUMBER_PADDING", "invoice"};

// Issues the next number and advances the stored counter; the counter only
// moves if the transaction commits, and the transaction holds the
// connection, so parallel callers never share a number.
Result<std::string> nextNumberTx(db::Tx& tx, const clock::Clock& clock, const NumberSeries& series);
Result<std::string> nextInvoiceNumberTx(db::Tx& tx, const clock::Clock& clock);
// Steps the counter back when `number` is the last one issued, so deleting
// it leaves no gap; any other number leaves the counter alone. Answers
// whether it stepped back.
Result<bool> releaseNumberTx(db::Tx& tx, const clock::Clock& clock, const NumberSeries& series,
                             const std::string& number);

// Storage constraint failures as sentences; anything else unchanged.
Error mapErr(const db::Failure& failure);

bool validStatus(std::string_view status);

// Reads on a held connection, inside a transaction or not.
Result<Invoice> loadInvoice(db::Conn& conn, int64_t id);
Result<Detail> loadDetail(db::Conn& conn, int64_t id);

// The automatic status rule: keeps paid / overdue / sent in step with the
// balance; drafts and void invoices are left alone.
Status autoFlipStatus(db::Tx& tx, int64_t id, const clock::Clock& clock);
Result<int64_t> countPayments(db::Tx& tx, int64_t id);

// Refuses a change to a sent, overdue or paid invoice while the setting
// locks invoices once sent; drafts and void invoices pass.
extern const char* const kLockedOnceSent;
Status checkNotLockedTx(db::Conn& conn, const Invoice& invoice);
// Issued credit notes correct the invoice as it went out: it keeps its
// customer, currency and status family while any stands.
Result<int64_t> countIssuedCredits(db::Conn& conn, int64_t id);

}  // namespace ledgora::invoices
