// One e-mail mailbox as typed: an accepted address is itself accepted,
// unchanged, and never carries a line break into a header.
#include "fuzz_support.h"
#include "mailbox/mailbox.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ledgora;
  auto parsed = mailbox::Parse(fuzz::AsText(data, size));
  if (!parsed) {
    FUZZ_REQUIRE(!parsed.error().message.empty());
    return 0;
  }
  FUZZ_REQUIRE(parsed->address.find_first_of("\r\n") == std::string::npos);
  FUZZ_REQUIRE(parsed->name.find_first_of("\r\n") == std::string::npos);
  auto again = mailbox::Parse(parsed->address);
  FUZZ_REQUIRE(again && again->address == parsed->address);
  return 0;
}
