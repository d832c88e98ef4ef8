#pragma once
#include <filesystem>
#include <memory>

#include "activity/activity.h"
#include "app/clock.h"
#include "backup/backup.h"
#include "creditnotes/service.h"
#include "customers/customers.h"
#include "db/db.h"
#include "einvoicing/service.h"
#include "email/email.h"
#include "exports/exports.h"
#include "invoices/service.h"
#include "recurring/service.h"
#include "settings/settings.h"
#include "statements/statements.h"
#include "updates/updates.h"

namespace ledgora::app {

// Every backend service, built once at start-up and wired by hand. Services
// point at each other, so the record never moves.
struct Services {
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  std::shared_ptr<db::Db> db;
  activity::Service activity;
  settings::Service settings;
  customers::Service customers;
  invoices::Service invoices;
  creditnotes::Service creditnotes;
  statements::Service statements;
  einvoice::Service einvoices;
  email::Service email;
  backup::Service backup;
  exports::Service exports;
  recurring::Service recurring;
  std::unique_ptr<updates::Service> updates;  // holds a lock, so it stays put

  // Today's date and every stamp written come from `clock`, which must
  // outlive the services.
  static std::unique_ptr<Services> Build(std::shared_ptr<db::Db> db,
                                         const std::filesystem::path& dataDir, const Clock& clock);

 private:
  Services() = default;
};

}  // namespace ledgora::app
