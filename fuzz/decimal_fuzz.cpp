// Decimal text as typed or stored: a value read back from its own text is
// the same value.
#include "decimal/decimal.h"
#include "fuzz_support.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  auto parsed = decimal::Parse(fuzz::AsText(data, size));
  if (!parsed) {
    FUZZ_REQUIRE(!parsed.error().message.empty());
    return 0;
  }
  auto again = decimal::Parse(parsed->String());
  FUZZ_REQUIRE(again && *again == *parsed);
  (void)decimal::WithinInputPrecision(*parsed);
  (void)parsed->StringFixed(2);
  return 0;
}
