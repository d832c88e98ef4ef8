#pragma once
// The customers, invoices, payments and credit notes tables as CSV files a spreadsheet
// can open, built whole in memory.
#include <memory>
#include <string>

#include "base/error.h"
#include "db/db.h"

namespace ledgora::exports {

// Names the interface suggests when saving.
inline constexpr const char* kCustomersFileName = "ledgora-customers.csv";
inline constexpr const char* kInvoicesFileName = "ledgora-invoices.csv";
inline constexpr const char* kPaymentsFileName = "ledgora-payments.csv";
inline constexpr const char* kCreditNotesFileName = "ledgora-credit-notes.csv";

struct Service {
  std::shared_ptr<db::Db> db;

  Result<std::string> CustomersCSV() const;
  Result<std::string> InvoicesCSV() const;
  Result<std::string> PaymentsCSV() const;
  Result<std::string> CreditNotesCSV() const;
};

}  // namespace ledgora::exports
