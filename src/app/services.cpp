#include "app/services.h"

#include <cstdlib>

#include "logging/logging.h"
#include "pdf/renderers.h"

namespace ledgora::app {

std::unique_ptr<Services> Services::Build(std::shared_ptr<db::Db> db,
                                          const std::filesystem::path& dataDir) {
  std::unique_ptr<Services> s(new Services());
  s->db = std::move(db);
  s->activity = activity::Service{s->db};
  s->settings = settings::Service{s->db, &s->activity};
  s->customers = customers::Service{s->db, &s->activity};
  s->invoices = invoices::Service{s->db, &s->activity, &s->settings, pdf::InvoiceRenderer(s->settings)};
  s->statements = statements::Service{s->db, pdf::StatementRenderer(s->settings)};
  s->email = email::New(s->settings, s->invoices, s->statements, s->db, s->activity);
#ifdef LEDGORA_AUTOMATION
  // Test builds only: the end-to-end mail server's certificate comes from a
  // throw-away CA that the system store does not know.
  if (const char* ca = std::getenv("LEDGORA_TEST_CA_FILE"); ca && *ca) s->email.transport.caFile = ca;
#endif
  s->backup = backup::New(s->db, s->settings, dataDir / "ledgora.db", dataDir);
  s->exports = exports::Service{s->db};
  return s;
}

void RunLaunchHousekeeping(Services& s) {
  // Backup if due and the recurring catch-up join here, before the sweep,
  // as their services arrive.
  auto flipped = s.invoices.MarkOverdue();
  if (!flipped) {
    logging::Error("overdue sweep at launch", {{"err", flipped.error()}});
  } else if (*flipped > 0) {
    logging::Info("overdue sweep at launch", {{"flipped", static_cast<long long>(*flipped)}});
  }
}

}  // namespace ledgora::app
