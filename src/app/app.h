#pragma once
// The application object bound to the page as "main.App": information
// about the program, the log viewer, files, dialogs and links.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "bridge/table.h"
#include "creditnotes/service.h"
#include "einvoicing/service.h"
#include "invoices/service.h"
#include "loginitem/loginitem.h"
#include "pdf/renderers.h"
#include "pendingrestore/pendingrestore.h"
#include "platform/desktop.h"
#include "settings/settings.h"
#include "statements/statements.h"

namespace ledgora::pendingrestore {
// Written only: what the page learns of a restore that did not apply.
void to_json(json::Json& j, const Failure& v);
json::Ordered Describe(json::Schema& schema, const Failure*);
}  // namespace ledgora::pendingrestore

namespace ledgora::pdf {
void Read(const json::Json& j, BrandPreview& v);
json::Ordered Describe(json::Schema& schema, const BrandPreview*);
}  // namespace ledgora::pdf

namespace ledgora::app {

struct AppInfo {
  std::string version;
  std::string dataDir;
  std::string logFile;
  bool packageManaged = false;
  bool inFlatpak = false;
};
void to_json(json::Json& j, const AppInfo& v);
json::Ordered Describe(json::Schema& schema, const AppInfo*);

using pdf::BrandPreview;

using PreviewRenderer = std::function<Result<std::string>(const BrandPreview&)>;

struct App {
  std::filesystem::path dataDir;
  std::string version;
  std::filesystem::path logPath;  // empty: no log file configured
  bool inFlatpak = false;         // start at login goes through the desktop's portal
  platform::Desktop* desktop = nullptr;
  const invoices::Service* invoiceSvc = nullptr;
  const statements::Service* statementSvc = nullptr;
  PreviewRenderer renderPreview;
  const loginitem::Service* loginItems = nullptr;
  bool packageManaged = false;  // apt or Flatpak keeps this copy up to date, not us
  const einvoice::Service* einvoiceSvc = nullptr;
  const creditnotes::Service* creditNoteSvc = nullptr;

  AppInfo GetAppInfo() const;
  Result<std::string> SaveInvoicePDF(int64_t id) const;
  Status OpenInvoicePDF(int64_t id) const;
  Result<std::string> SaveCreditNotePDF(int64_t id) const;
  Status OpenCreditNotePDF(int64_t id) const;
  Result<std::string> SaveStatementPDF(const statements::Filter& filter) const;
  Status OpenStatementPDF(const statements::Filter& filter) const;
  Result<std::string> PreviewInvoicePDF(const BrandPreview& preview) const;
  // `format` as einvoice::Service::Export takes it; the path saved, or the
  // empty text when cancelled.
  Result<std::string> SaveEInvoice(int64_t id, const std::string& format) const;
  Result<std::string> SaveCreditNoteEInvoice(int64_t id, const std::string& format) const;
  Result<std::string> ReadLogTail(int64_t count) const;
  Result<std::string> PickBackupFolder() const;
  Result<std::string> PickLogoImage() const;
  Result<std::string> PickRestoreFile() const;
  // Checks the chosen backup and queues it for the next start.
  Status RestoreFromBackup(const std::string& path) const;
  bool HasPendingRestore() const;
  Status CancelPendingRestore() const;
  // Why the restore queued for this start did not apply (null when it did,
  // or none was queued); answered once.
  Result<std::optional<pendingrestore::Failure>> TakeRestoreFailure() const;
  Result<std::string> SaveCSV(const std::string& defaultName, const bridge::Bytes& bytes) const;
  void OpenURL(const std::string& text) const;
  Result<loginitem::Status> LoginItemStatus() const;
  Status SetLoginItem(bool on) const;
  Status OpenStartupSettings() const;
  void Quit() const;

  // Shows the save dialog and writes the bytes; the empty text when cancelled.
  Result<std::string> saveWithDialog(const std::string& title, const std::string& defaultName,
                                     const platform::FileFilter& filter,
                                     const std::string& bytes) const;
  // Writes the bytes into "pdfs" in the data directory and opens the file.
  Status openPdf(const std::string& fileName, const std::string& bytes) const;
};

// The PDF file names offered and written; data in them is made safe and
// shortened to fit.
std::string InvoiceFileName(const std::string& number);
std::string StatementFileName(const statements::Statement& s);

}  // namespace ledgora::app
