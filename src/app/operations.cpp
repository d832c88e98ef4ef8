/*
 * Builds the table that maps an operation path, such as "customers.Service.Get", to a bound call
 * on the app or on one of the services. Nothing is called here: the bound calls run later, when
 * the page or a command-line call names a path. Plain entries go through the two macros, which
 * also choose a lane, and start-up asks the table for that lane to tell whether a page call may
 * wait. Documents and ready-made JSON text are added to the table directly. The entries point into
 * `app` and `s`, so both must outlive the table.
 */
#include "app/operations.h"

namespace ledgora::app {

using bridge::AsBase64;
using bridge::Method;
using bridge::NullWhenEmpty;

// The addresses bound here stay good because Services cannot be copied and is built on the heap.
// `s` is const, so `&s.customers` points to a const service, and a method must be callable on a
// const object to be listed.
bridge::Table BuildOperations(const App& app, const Services& s) {
  bridge::Table t;
  auto add = [&t](bridge::Bound op, const char* path, bridge::Lane lane) {
    t.Add(path, std::move(op), lane);
  };
// The path is needed twice, by the binder and by the table; the macro takes it once, so the two
// cannot differ. The remaining arguments are the object, the member pointer and, for some entries,
// a tag that shapes the result.
#define OP(path, ...) add(Method(path, __VA_ARGS__), path, bridge::Lane::Quick)
// Waits on a person (a dialog, a desktop prompt) or the network.
#define WAITS(path, ...) add(Method(path, __VA_ARGS__), path, bridge::Lane::Waiting)

  OP("main.App.GetAppInfo", &app, &App::GetAppInfo);
  OP("main.App.ReadLogTail", &app, &App::ReadLogTail);
  // A Save call can sit on its dialog for as long as the person likes. On the quick lane it could
  // hold up short calls, so it waits while its Open twin does not.
  WAITS("main.App.SaveInvoicePDF", &app, &App::SaveInvoicePDF);
  OP("main.App.OpenInvoicePDF", &app, &App::OpenInvoicePDF);
  WAITS("main.App.SaveCreditNotePDF", &app, &App::SaveCreditNotePDF);
  OP("main.App.OpenCreditNotePDF", &app, &App::OpenCreditNotePDF);
  WAITS("main.App.SaveStatementPDF", &app, &App::SaveStatementPDF);
  OP("main.App.OpenStatementPDF", &app, &App::OpenStatementPDF);
  OP("main.App.PreviewInvoicePDF", &app, &App::PreviewInvoicePDF);
  WAITS("main.App.SaveEInvoice", &app, &App::SaveEInvoice);
  WAITS("main.App.SaveCreditNoteEInvoice", &app, &App::SaveCreditNoteEInvoice);
  WAITS("main.App.PickBackupFolder", &app, &App::PickBackupFolder);
  WAITS("main.App.PickLogoImage", &app, &App::PickLogoImage);
  WAITS("main.App.PickRestoreFile", &app, &App::PickRestoreFile);
  // Reads the whole chosen database through to check it.
  WAITS("main.App.RestoreFromBackup", &app, &App::RestoreFromBackup);
  // A queued restore replaces the database at a later start, before it is opened. Until then the
  // page can still ask about it or cancel it.
  OP("main.App.HasPendingRestore", &app, &App::HasPendingRestore);
  OP("main.App.CancelPendingRestore", &app, &App::CancelPendingRestore);
  OP("main.App.TakeRestoreFailure", &app, &App::TakeRestoreFailure);
  WAITS("main.App.SaveCSV", &app, &App::SaveCSV);
  OP("main.App.OpenURL", &app, &App::OpenURL);
  OP("main.App.Quit", &app, &App::Quit);
  OP("main.App.LoginItemStatus", &app, &App::LoginItemStatus);
  // Changing the login item may bring up a desktop prompt, while reading its status does not, so
  // the two sit on different lanes.
  WAITS("main.App.SetLoginItem", &app, &App::SetLoginItem);
  OP("main.App.OpenStartupSettings", &app, &App::OpenStartupSettings);

  // The path is the page's name for the operation and the member pointer is ours; the compiler
  // does not tie them together. Renaming a method must leave the string as it is, or calls from
  // the page no longer find their entry.
  OP("customers.Service.List", &s.customers, &customers::Service::List);
  OP("customers.Service.ListPage", &s.customers, &customers::Service::ListPage);
  OP("customers.Service.Get", &s.customers, &customers::Service::Get);
  OP("customers.Service.Create", &s.customers, &customers::Service::Create);
  OP("customers.Service.Update", &s.customers, &customers::Service::Update);
  OP("customers.Service.SetArchived", &s.customers, &customers::Service::SetArchived);
  OP("customers.Service.Delete", &s.customers, &customers::Service::Delete);

  // Tagged so that an empty list reaches the page as null, which it reads as "none". ListBackups
  // carries the same tag; the customer and invoice lists do not, so adding or dropping one changes
  // what the page receives.
  OP("activity.Service.List", &s.activity, &activity::Service::List, NullWhenEmpty{});

  OP("settings.Service.Get", &s.settings, &settings::Service::Get);
  OP("settings.Service.GetMany", &s.settings, &settings::Service::GetMany);
  OP("settings.Service.GetCompany", &s.settings, &settings::Service::GetCompany);
  OP("settings.Service.SaveCompany", &s.settings, &settings::Service::SaveCompany);
  OP("settings.Service.GetEinvoice", &s.settings, &settings::Service::GetEinvoice);
  OP("settings.Service.SaveEinvoice", &s.settings, &settings::Service::SaveEinvoice);
  OP("settings.Service.GetRegional", &s.settings, &settings::Service::GetRegional);
  OP("settings.Service.SaveRegional", &s.settings, &settings::Service::SaveRegional);
  OP("settings.Service.GetInvoiceNumberConfig", &s.settings,
     &settings::Service::GetInvoiceNumberConfig);
  OP("settings.Service.SaveInvoiceNumberConfig", &s.settings,
     &settings::Service::SaveInvoiceNumberConfig);
  OP("settings.Service.GetBrand", &s.settings, &settings::Service::GetBrand);
  OP("settings.Service.SaveBrand", &s.settings, &settings::Service::SaveBrand);
  OP("settings.Service.GetUpdateSettings", &s.settings, &settings::Service::GetUpdateSettings);
  OP("settings.Service.SaveUpdateSettings", &s.settings, &settings::Service::SaveUpdateSettings);
  OP("settings.Service.InvoiceReadiness", &s.settings, &settings::Service::InvoiceReadiness);
  OP("settings.Service.OnboardingRequired", &s.settings, &settings::Service::OnboardingRequired);
  OP("settings.Service.MarkOnboardingComplete", &s.settings,
     &settings::Service::MarkOnboardingComplete);

  OP("invoices.Service.List", &s.invoices, &invoices::Service::List);
  OP("invoices.Service.ListPage", &s.invoices, &invoices::Service::ListPage);
  OP("invoices.Service.Get", &s.invoices, &invoices::Service::Get);
  OP("invoices.Service.Create", &s.invoices, &invoices::Service::Create);
  OP("invoices.Service.Update", &s.invoices, &invoices::Service::Update);
  OP("invoices.Service.Delete", &s.invoices, &invoices::Service::Delete);
  OP("invoices.Service.ChangeStatus", &s.invoices, &invoices::Service::ChangeStatus);
  OP("invoices.Service.RecordPayment", &s.invoices, &invoices::Service::RecordPayment);
  OP("invoices.Service.DeletePayment", &s.invoices, &invoices::Service::DeletePayment);
  OP("invoices.Service.MarkOverdue", &s.invoices, &invoices::Service::MarkOverdue);
  OP("invoices.Service.RecordEmailSent", &s.invoices, &invoices::Service::RecordEmailSent);
  // PDF bytes are not valid JSON text, so they travel as Base64.
  OP("invoices.Service.RenderPDF", &s.invoices, &invoices::Service::RenderPDF, AsBase64{});

  OP("creditnotes.Service.ListPage", &s.creditnotes, &creditnotes::Service::ListPage);
  OP("creditnotes.Service.Get", &s.creditnotes, &creditnotes::Service::Get);
  OP("creditnotes.Service.Create", &s.creditnotes, &creditnotes::Service::Create);
  OP("creditnotes.Service.Update", &s.creditnotes, &creditnotes::Service::Update);
  OP("creditnotes.Service.Delete", &s.creditnotes, &creditnotes::Service::Delete);
  OP("creditnotes.Service.Issue", &s.creditnotes, &creditnotes::Service::Issue);
  OP("creditnotes.Service.RenderPDF", &s.creditnotes, &creditnotes::Service::RenderPDF, AsBase64{});
  OP("creditnotes.Service.RecordRefund", &s.creditnotes, &creditnotes::Service::RecordRefund);
  OP("creditnotes.Service.DeleteRefund", &s.creditnotes, &creditnotes::Service::DeleteRefund);

  // The path prefix need not match the field: "einvoice.Service.Check" is answered by
  // `s.einvoices`.
  OP("einvoice.Service.Check", &s.einvoices, &einvoice::Service::Check);
  OP("einvoice.Service.CheckCreditNote", &s.einvoices, &einvoice::Service::CheckCreditNote);
  // AddDocument is given no lane, so these two entries bypass `add` and the macros. The path is
  // therefore written twice, for the table and for the binder, and the two must be kept the same
  // by hand.
  t.AddDocument("einvoice.Service.Export",
                Method("einvoice.Service.Export", &s.einvoices, &einvoice::Service::Export));
  t.AddDocument("einvoice.Service.ExportCreditNote",
                Method("einvoice.Service.ExportCreditNote", &s.einvoices,
                       &einvoice::Service::ExportCreditNote));

  // Answers of tens of thousands of lines: written straight to JSON text.
  t.AddText("statements.Service.Generate",
            bridge::Bind<statements::Filter>(
                "statements.Service.Generate",
                [&s](const statements::Filter& filter) -> Result<bridge::JsonText> {
                  // A failed Generate returns its error from the lambda here, so only a complete
                  // statement is turned into text.
                  auto statement = TRY(s.statements.Generate(filter));
                  // What leaves the lambda is text and no longer a Statement, so the tag below
                  // names the record type separately.
                  return bridge::JsonText{statements::ToJsonText(statement)};
                },
                bridge::AsJsonText<statements::Statement>{}));
  OP("statements.Service.RenderPDF", &s.statements, &statements::Service::RenderPDF, AsBase64{});

  OP("email.Service.GetConfig", &s.email, &email::Service::GetConfig);
  OP("email.Service.SaveConfig", &s.email, &email::Service::SaveConfig);
  // Reaches a mail server over the network, whose reply time is not ours to bound; reading and
  // saving the configuration stay on the quick lane.
  WAITS("email.Service.TestSend", &s.email, &email::Service::TestSend);
  WAITS("email.Service.SendInvoice", &s.email, &email::Service::SendInvoice);
  WAITS("email.Service.SendCreditNote", &s.email, &email::Service::SendCreditNote);
  WAITS("email.Service.SendCreditNote", &s.email, &email::Service::SendCreditNote);
  WAITS("email.Service.SendStatement", &s.email, &email::Service::SendStatement);

  OP("recurring.Service.List", &s.recurring, &recurring::Service::List);
  OP("recurring.Service.Get", &s.recurring, &recurring::Service::Get);
  OP("recurring.Service.Create", &s.recurring, &recurring::Service::Create);
  OP("recurring.Service.Update", &s.recurring, &recurring::Service::Update);
  OP("recurring.Service.Delete", &s.recurring, &recurring::Service::Delete);
  OP("recurring.Service.SetPaused", &s.recurring, &recurring::Service::SetPaused);
  OP("recurring.Service.RunNow", &s.recurring, &recurring::Service::RunNow);
  OP("recurring.Service.GenerateDue", &s.recurring, &recurring::Service::GenerateDue);
  OP("recurring.Service.ResolveCatchUp", &s.recurring, &recurring::Service::ResolveCatchUp);
  OP("backup.Service.GetConfig", &s.backup, &backup::Service::GetConfig);
  OP("backup.Service.SaveConfig", &s.backup, &backup::Service::SaveConfig);
  // Long work on the disk: kept off the lane that answers quick calls.
  WAITS("backup.Service.BackupNow", &s.backup, &backup::Service::BackupNow);
  OP("backup.Service.ListBackups", &s.backup, &backup::Service::ListBackups, NullWhenEmpty{});

  // CSV is text, yet it travels as Base64 like the PDFs, so a caller must decode it before use.
  OP("exports.Service.CustomersCSV", &s.exports, &exports::Service::CustomersCSV, AsBase64{});
  OP("exports.Service.InvoicesCSV", &s.exports, &exports::Service::InvoicesCSV, AsBase64{});
  OP("exports.Service.PaymentsCSV", &s.exports, &exports::Service::PaymentsCSV, AsBase64{});
  OP("exports.Service.CreditNotesCSV", &s.exports, &exports::Service::CreditNotesCSV, AsBase64{});

  // The lambdas copy the raw pointer and leave ownership with `s`, so the service must already be
  // built when the table is. Unlike the `&s.customers` kind of address, a pointer taken from a
  // const unique_ptr still gives a non-const service.
  auto* updates = s.updates.get();
  // The empty type list matches a lambda without parameters; Generate above names Filter for its
  // single one.
  add(bridge::Bind<>("updates.Service.Check", [updates] { return updates->Check(); }),
      "updates.Service.Check", bridge::Lane::Waiting);
  add(bridge::Bind<>("updates.Service.LastResult", [updates] { return updates->LastResult(); }),
      "updates.Service.LastResult", bridge::Lane::Quick);
  add(bridge::Bind<>("updates.Service.Install", [updates] { return updates->Install(); }),
      "updates.Service.Install", bridge::Lane::Waiting);

#undef OP
#undef WAITS
  // `add` refers to this local table and must not be kept past the return; the bound calls do not
  // use it.
  return t;
}

}  // namespace ledgora::app
