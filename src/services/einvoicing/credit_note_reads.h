#pragma once
// The credit note as its e-invoice reads it from the books.
#include <cstdint>

#include "base/error.h"
#include "creditnotes/records.h"
#include "db/db.h"

namespace ledgora::einvoice {

// The note with its lines and VAT exemptions; refunds are no part of the
// document and are not read. Not found when there is no such credit note.
Result<creditnotes::Detail> loadCreditNote(db::Conn& conn, int64_t id);

}  // namespace ledgora::einvoice
