// The credit note number series: its own settings, no gaps, and no number
// given twice however many threads create at once.
#include <set>

#include <fmt/format.h>

#include "credit_note_fixture.h"
#include "support/parallel_numbers.h"

namespace ledgora::creditnotes {
namespace {

using invoices::testing::line;
using testing::creditLine;

class NumberingTest : public testing::CreditNoteTest {
 protected:
  std::string next() {
    return text("SELECT value FROM settings WHERE key = 'CREDIT_NOTE_NUMBER_NEXT'");
  }
  Detail small(int64_t invoiceId) {
    return draft(partial(invoiceId, {creditLine("Part", "1", "1")}));
  }
};

TEST_F(NumberingTest, CreditNotesHaveTheirOwnSeriesFromTheirOwnSettings) {
  const auto id = create().invoice.id;
  EXPECT_EQ(small(id).creditNote.number, "CN-0001");
  setSetting("CREDIT_NOTE_NUMBER_PREFIX", "GS/");
  setSetting("CREDIT_NOTE_NUMBER_PADDING", "2");
  EXPECT_EQ(small(id).creditNote.number, "GS/02");
  setSetting("CREDIT_NOTE_NUMBER_NEXT", "120");
  EXPECT_EQ(small(id).creditNote.number, "GS/120");
  EXPECT_EQ(next(), "121");
  // The invoices' series did not move.
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'INVOICE_NUMBER_NEXT'"), "2");
  EXPECT_EQ(create().invoice.number, "INV-0002");

  setSetting("CREDIT_NOTE_NUMBER_NEXT", "0");
  expectError(notes.Create(full(id)),
              "credit note numbering is misconfigured (next number \"0\") — fix it in Settings → "
              "Invoices");
  setSetting("CREDIT_NOTE_NUMBER_PREFIX", "GS/");
  setSetting("CREDIT_NOTE_NUMBER_NEXT", "120");
  expectError(notes.Create(full(id)),
              "a credit note with that number already exists — adjust the next number in Settings");
}

TEST_F(NumberingTest, DeletingTheLastDraftGivesItsNumberBackSoNoGapOpens) {
  const auto id = create().invoice.id;
  auto a = small(id), b = small(id), c = small(id);
  ASSERT_EQ(c.creditNote.number, "CN-0003");
  ASSERT_TRUE(notes.Delete(c.creditNote.id));
  EXPECT_EQ(next(), "3");
  auto again = small(id);
  EXPECT_EQ(again.creditNote.number, "CN-0003");
  // Only the last number can go back: an earlier one would clash with a
  // later note.
  ASSERT_TRUE(notes.Delete(a.creditNote.id));
  EXPECT_EQ(next(), "4");
  auto fourth = small(id);
  EXPECT_EQ(fourth.creditNote.number, "CN-0004");
  // The last two deleted newest first both go back.
  auto fifth = small(id);
  ASSERT_TRUE(notes.Delete(fifth.creditNote.id));
  ASSERT_TRUE(notes.Delete(fourth.creditNote.id));
  EXPECT_EQ(next(), "4");
  issue(b.creditNote.id);
  EXPECT_EQ(small(id).creditNote.number, "CN-0004");
  EXPECT_EQ(notes.Get(again.creditNote.id)->creditNote.number, "CN-0003");
}

TEST_F(NumberingTest, ParallelCreatesGetEveryNumberExactlyOnce) {
  constexpr int kThreads = 6, kEach = 30;
  const auto id = create("sent", {line("Work", "1", "100000")}).invoice.id;
  auto run = ledgora::testing::MakeInParallel(kThreads, kEach, [&](int) -> Result<std::string> {
    auto made = TRY(notes.Create(partial(id, {creditLine("Part", "1", "1")})));
    return made.creditNote.number;
  });
  ASSERT_EQ(run.failures, 0);
  std::set<std::string> expected;
  for (int n = 1; n <= kThreads * kEach; ++n) expected.insert(fmt::format("CN-{:04d}", n));
  EXPECT_EQ(run.numbers, expected);
  EXPECT_EQ(next(), std::to_string(kThreads * kEach + 1));
  EXPECT_EQ(creditLog().size(), static_cast<size_t>(kThreads * kEach));
}

// Invoices and credit notes made at the same time on one book: each series
// stays whole, neither takes the other's counter.
TEST_F(NumberingTest, BothSeriesMadeAtOnceEachGetEveryNumberExactlyOnce) {
  constexpr int kThreads = 6, kEach = 20;
  const auto id = create("sent", {line("Work", "1", "100000")}).invoice.id;
  auto run = ledgora::testing::MakeInParallel(kThreads, kEach, [&](int i) -> Result<std::string> {
    if (i % 2 == 0) return TRY(svc.Create(input("draft", {line("Work", "1", "1")}))).invoice.number;
    return TRY(notes.Create(partial(id, {creditLine("Part", "1", "1")}))).creditNote.number;
  });
  ASSERT_EQ(run.failures, 0);
  std::set<std::string> expected;
  // INV-0001 is the credited invoice.
  for (int n = 1; n <= 1 + kThreads * kEach / 2; ++n) expected.insert(fmt::format("INV-{:04d}", n));
  for (int n = 1; n <= kThreads * kEach / 2; ++n) expected.insert(fmt::format("CN-{:04d}", n));
  run.numbers.insert("INV-0001");
  EXPECT_EQ(run.numbers, expected);
  EXPECT_EQ(next(), std::to_string(kThreads * kEach / 2 + 1));
}

}  // namespace
}  // namespace ledgora::creditnotes
