#pragma once
#include <filesystem>
#include <memory>

#include "activity/activity.h"
#include "backup/backup.h"
#include "customers/customers.h"
#include "db/db.h"
#include "email/email.h"
#include "exports/exports.h"
#include "invoices/service.h"
#include "settings/settings.h"
#include "statements/statements.h"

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
  statements::Service statements;
  email::Service email;
  backup::Service backup;
  exports::Service exports;

  static std::unique_ptr<Services> Build(std::shared_ptr<db::Db> db,
                                         const std::filesystem::path& dataDir);

 private:
  Services() = default;
};

// The jobs that keep the books current before the window opens; failures
// are logged and never stop start-up.
void RunLaunchHousekeeping(Services& services);

}  // namespace ledgora::app
