#pragma once
// The ISO 4217 alphabetic currency codes, sorted; see gen_currency_codes.py.
#include <cstddef>
#include <string_view>

namespace ledgora::einvoice {

extern const std::string_view kCurrencyCodes[];
extern const size_t kCurrencyCodeCount;

}  // namespace ledgora::einvoice
