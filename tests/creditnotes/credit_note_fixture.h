/*
 * Gives credit note tests a service wired to the invoice fixture's books, with short ways to build
 * input, draft a note and issue it. A draft is made from a full or partial input, and issuing
 * takes the draft's id. When drafting or issuing fails, the helper records a test failure and
 * returns an empty Detail, so the test carries on.
 */
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creditnotes/service.h"
#include "invoices/invoice_fixture.h"

namespace ledgora::creditnotes::testing {

inline LineInput creditLine(std::string description, std::string quantity, std::string unitPrice,
                            std::string taxRate = "", int64_t invoiceLineId = 0) {
  LineInput l;
  l.invoiceLineId = invoiceLineId;
  l.description = std::move(description);
  l.quantity = std::move(quantity);
  l.unitPrice = std::move(unitPrice);
  l.taxRatePercent = std::move(taxRate);
  return l;
}

// The invoice fixture's books, with a credit note service beside the
// invoice service on the same database, trail and clock.
class CreditNoteTest : public invoices::testing::InvoiceTest {
 protected:
  void SetUp() override {
    // Must run first: the objects pointed to below belong to the base fixture.
    InvoiceTest::SetUp();
    notes.db = database;
    notes.activity = &activityLog;
    notes.clock = &dayClock;
  }

  // No lines are given, as the flag asks for the whole invoice.
  static CreateInput full(int64_t invoiceId) {
    CreateInput in;
    in.invoiceId = invoiceId;
    in.full = true;
    return in;
  }
  static CreateInput partial(int64_t invoiceId, std::vector<LineInput> lines) {
    CreateInput in;
    in.invoiceId = invoiceId;
    in.lines = std::move(lines);
    return in;
  }

  Detail draft(const CreateInput& in) {
    auto made = notes.Create(in);
    EXPECT_TRUE(made) << made.error().message;
    return made ? *made : Detail{};
  }
  Detail issue(int64_t id) {
    auto issued = notes.Issue(id);
    EXPECT_TRUE(issued) << issued.error().message;
    return issued ? *issued : Detail{};
  }
  Detail issued(const CreateInput& in) { return issue(draft(in).creditNote.id); }

  invoices::Invoice invoice(int64_t id) { return svc.Get(id)->invoice; }
  // Works whether or not the key already has a row. An existing row gets the new value but keeps
  // its updated_at.
  void setSetting(const std::string& key, const std::string& value) {
    exec("INSERT INTO settings (key, value, updated_at) VALUES ('" + key + "', '" + value +
         "', 't') ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  }
  std::vector<activity::Entry> creditLog() { return *activityLog.List("credit_note", 1000); }

  Service notes;
};

}  // namespace ledgora::creditnotes::testing
