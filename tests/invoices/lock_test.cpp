/*
 * Checks what the INVOICES_LOCK_ONCE_SENT setting forbids and what it leaves alone. A table pairs
 * the setting with a status and an action; on each pass lock() stores the setting, arrange()
 * builds the invoice and run() turns one of three service calls into a Status to compare. Two
 * further tests cover payments and void invoices. The passes share one database, so the setting is
 * stored again every time.
 */
#include <fmt/format.h>

#include "invoice_fixture.h"

namespace ledgora::invoices {
namespace {

using testing::line;

class LockTest : public testing::InvoiceTest {
 protected:
  void lock(bool on) {
    settings::Service settingsSvc{database};
    ASSERT_TRUE(settingsSvc.Set("INVOICES_LOCK_ONCE_SENT", on ? "true" : "false"));
  }

  // An invoice standing in the given status, reached the way a user does.
  Detail arrange(const std::string& status) {
    // Paid can't be asked for at creation, so a paid invoice starts as sent and then gets a
    // payment of 100, its full total.
    auto d = create(status == kDraft ? "draft" : "sent");
    if (status == kPaid) d = pay(d.invoice.id, "100");
    EXPECT_EQ(d.invoice.status, status);
    return d;
  }
};

enum class Action { Update, Delete, Void };

// Update and ChangeStatus return a value the table has no use for, so only their error is passed
// on, unchanged; edit matters to Update alone.
Status run(const Service& svc, Action action, int64_t id, CreateInput edit) {
  switch (action) {
    case Action::Update:
      if (auto r = svc.Update(id, edit); !r) return tl::unexpected(r.error());
      return Ok();
    case Action::Delete:
      return svc.Delete(id);
    case Action::Void:
      if (auto r = svc.ChangeStatus(id, kVoid); !r) return tl::unexpected(r.error());
      return Ok();
  }
  return Ok();
}

TEST_F(LockTest, WhileLockedSentAndPaidInvoicesCanBeNeitherEditedNorDeletedNorVoided) {
  const std::string locked = kLockedOnceSent;
  // With the lock off, payments still block voiding; with it on, the same paid invoice must give
  // the lock's message instead, so the lock has the first word.
  const std::string paymentsVoid =
      "this invoice has payments recorded — remove them before voiding";
  struct Case {
    bool lockOn;
    const char* status;
    Action action;
    std::string refusal;  // empty: allowed
  };
  const Case cases[] = {
      {false, kDraft, Action::Update, ""},        {false, kDraft, Action::Delete, ""},
      {false, kDraft, Action::Void, ""},          {false, kSent, Action::Update, ""},
      {false, kSent, Action::Delete, ""},         {false, kSent, Action::Void, ""},
      {false, kPaid, Action::Update, ""},         {false, kPaid, Action::Delete, ""},
      {false, kPaid, Action::Void, paymentsVoid}, {true, kDraft, Action::Update, ""},
      {true, kDraft, Action::Delete, ""},         {true, kDraft, Action::Void, ""},
      {true, kSent, Action::Update, locked},      {true, kSent, Action::Delete, locked},
      {true, kSent, Action::Void, locked},        {true, kPaid, Action::Update, locked},
      {true, kPaid, Action::Delete, locked},      {true, kPaid, Action::Void, locked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("lock {}, {} invoice, action {}", c.lockOn, c.status,
                             static_cast<int>(c.action)));
    lock(c.lockOn);
    auto d = arrange(c.status);
    const int64_t id = d.invoice.id;
    // A paid invoice is edited as "sent", because Update refuses "paid" as a requested status.
    auto edit = input(c.status == std::string(kDraft) ? "draft" : "sent",
                      {line("Work, corrected", "1", "80")});
    // Counted after the setup, whose own entries must not pass for a trace of the refused action.
    const auto logged = log().size();

    auto done = run(svc, c.action, id, edit);
    if (c.refusal.empty()) {
      EXPECT_TRUE(done) << done.error().message;
      continue;
    }
    expectError(done, c.refusal);
    // Refused means untouched: the row, its lines, its status and the log.
    auto after = svc.Get(id);
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ(after->invoice.status, c.status);
    // The edit would have made this 80.
    EXPECT_EQ(after->invoice.total, "100");
    ASSERT_EQ(after->lines.size(), 1u);
    EXPECT_EQ(after->lines[0].description, "Work");
    EXPECT_EQ(log().size(), logged);
  }
}

TEST_F(LockTest, ALockedInvoiceStillTakesPaymentsAndCannotBeMovedBackToDraft) {
  lock(true);
  auto d = arrange(kSent);
  auto paid = pay(d.invoice.id, "40");
  EXPECT_EQ(paid.invoice.balance, "60");
  EXPECT_EQ(paid.invoice.status, "sent");
  // Leaves no payment on the invoice, so the refusal below can't be about payments.
  ASSERT_TRUE(svc.DeletePayment(paid.payments[0].id));

  expectError(svc.ChangeStatus(d.invoice.id, kDraft), kLockedOnceSent);
  EXPECT_EQ(status(d.invoice.id), "sent");
}

TEST_F(LockTest, AVoidInvoiceStaysOutsideTheLockSoItCanBeRestored) {
  auto d = arrange(kSent);
  // Voiding comes before the lock is switched on, since a locked sent invoice refuses it.
  ASSERT_TRUE(svc.ChangeStatus(d.invoice.id, kVoid));
  lock(true);
  auto restored = svc.ChangeStatus(d.invoice.id, kDraft);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->status, "draft");
}

}  // namespace
}  // namespace ledgora::invoices
