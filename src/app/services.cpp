/*
 * Builds the services in one heap record and wires them together by pointer. The record's address
 * is fixed before any wiring, so a service can be pointed at before it is filled in. Once Build
 * returns, renderers and callbacks follow those pointers, so the record and the clock must both
 * stay alive.
 */
#include "app/services.h"

#include <cstdlib>

#include "pdf/renderers.h"

namespace ledgora::app {

std::unique_ptr<Services> Services::Build(std::shared_ptr<db::Db> db,
                                          const std::filesystem::path& dataDir,
                                          const Clock& clock) {
  // The constructor is private, which rules out make_unique here.
  std::unique_ptr<Services> s(new Services());
  s->db = std::move(db);
  s->activity = activity::Service{s->db, &clock};
  s->settings = settings::Service{s->db, &s->activity, &clock};
  s->customers = customers::Service{s->db, &s->activity, &clock};
  // Every invoice PDF, saved, opened or sent, is a Factur-X hybrid when the
  // invoice is ready to be one.
  auto facturx = [einvoices = &s->einvoices](const invoices::Detail& d) {
    // Runs at render time, not now: `einvoices` is still empty when this lambda is made.
    return einvoices->FacturXFor(d);
  };
  s->invoices = invoices::Service{s->db, &s->activity, &s->settings,
                                  pdf::InvoiceRenderer(s->settings, facturx), &clock};
  auto creditFacturx = [einvoices = &s->einvoices](const creditnotes::Detail& d) {
    return einvoices->FacturXForCreditNote(d);
  };
  s->creditnotes =
      creditnotes::Service{s->db, &s->activity, &s->settings,
                           pdf::CreditNoteRenderer(s->settings, creditFacturx), &clock};
  s->statements = statements::Service{s->db, pdf::StatementRenderer(s->settings), &clock};
  // Assigned in place, so the pointer captured by both renderers now reaches a working service. No
  // invoice or credit note may be rendered before this.
  s->einvoices = einvoice::Service{s->db, &s->settings};
  s->email = email::New(s->settings, s->invoices, s->statements, s->db, s->activity);
  // These fields must be set after email::New, whose result replaces the whole email service.
  s->email.einvoices = &s->einvoices;
  s->email.creditnotes = &s->creditnotes;
  s->email.clock = &clock;
#ifdef LEDGORA_AUTOMATION
  // Test builds only: the end-to-end mail server's certificate comes from a
  // throw-away CA that the system store does not know.
  if (const char* ca = std::getenv("LEDGORA_TEST_CA_FILE"); ca && *ca)
    s->email.transport.caFile = ca;
#endif
  s->backup = backup::New(s->db, s->settings, dataDir / "ledgora.db", dataDir);
  s->backup.now = [&clock] { return clock.Now(); };
  s->exports = exports::Service{s->db};
  s->recurring = recurring::Service{s->db, &s->activity, &clock};
  s->updates = std::make_unique<updates::Service>();
  s->updates->currentVersion = LEDGORA_VERSION;
  s->updates->enabled = [&settings = s->settings] {
    // Read afresh on each call, so a changed setting applies without a restart; settings that
    // cannot be read count as disabled.
    auto chosen = settings.GetUpdateSettings();
    return chosen && chosen->checkEnabled;
  };
  return s;
}

}  // namespace ledgora::app
