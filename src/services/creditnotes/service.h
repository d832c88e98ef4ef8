#pragma once
// The credit note service: its own number series, drafts made from an
// invoice (in full or in part) and edited or deleted, issuing (final: the
// invoice's balance drops as by a payment), reads and the paged list,
// refunds of a surplus, and the PDF hand-off. Every write is one
// transaction together with its activity row.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "activity/activity.h"
#include "base/error.h"
#include "clock/clock.h"
#include "creditnotes/records.h"
#include "db/db.h"
#include "settings/settings.h"

namespace ledgora::creditnotes {

// The credit note PDF as raw bytes.
using PDFRenderer = std::function<Result<std::string>(const Detail&)>;

struct Service {
  std::shared_ptr<db::Db> db;
  const activity::Service* activity = nullptr;  // absent: changes are not logged
  const settings::Service* settings = nullptr;
  PDFRenderer renderer;                               // empty: rendering is refused
  const clock::Clock* clock = &clock::SystemClock();  // today's date and the stamps written

  // A draft for a sent, overdue or paid invoice.
  Result<Detail> Create(const CreateInput& in) const;
  // Drafts only; the invoice stays the one it was made for.
  Result<Detail> Update(int64_t id, const CreateInput& in) const;
  Status Delete(int64_t id) const;  // drafts only
  // Makes a draft final and lowers its invoice's balance.
  Result<Detail> Issue(int64_t id) const;
  Result<Detail> Get(int64_t id) const;
  Result<Page> ListPage(const ListFilter& filter, int64_t offset, int64_t limit) const;
  Result<std::string> RenderPDF(int64_t id) const;

  Result<Detail> RecordRefund(int64_t creditNoteId, const RefundInput& in) const;
  Result<Detail> DeleteRefund(int64_t refundId) const;
};

// Reads on a held connection, inside a transaction or not.
Result<Detail> loadDetail(db::Conn& conn, int64_t id);

// For callers that need the credit note as well as its PDF.
Result<std::pair<Detail, std::string>> GetAndRenderPDF(const Service& svc, int64_t id);

}  // namespace ledgora::creditnotes
