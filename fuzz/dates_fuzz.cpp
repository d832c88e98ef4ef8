// Accounting dates and timestamps: what parses formats back to text that
// parses to the same instant.
#include "dates/dates.h"
#include "fuzz_support.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  auto text = fuzz::AsText(data, size);
  if (auto day = dates::ParseAccountingDate(text)) {
    auto again = dates::ParseAccountingDate(dates::FormatAccountingDate(*day));
    FUZZ_REQUIRE(again && *again == *day);
    for (long long n : {1LL, -1LL, 36525LL, -36525LL}) (void)dates::AddDays(text, n);
  }
  if (auto at = dates::ParseTimestamp(text)) {
    auto again = dates::ParseTimestamp(dates::FormatTimestamp(*at));
    FUZZ_REQUIRE(again && *again == *at);
  }
  (void)dates::FormatDisplay(text, "DD/MM/YYYY");
  (void)dates::FormatDisplay(text, "MM/DD/YYYY");
  return 0;
}
