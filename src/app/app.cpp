/*
 * Carries out the page's application calls: the log tail, file pickers, queued restores, saving
 * and opening documents, web links and login start. App holds the services, the desktop and the
 * data folder; the methods here join them and pass failures back as readable errors. A document is
 * first produced as bytes in memory, then goes through saveWithDialog to a path the user picks, or
 * through openPdf to the pdfs folder and on to the default viewer. Both write with
 * files::ReplaceAtomically. The field tables drive the JSON form as well as its schema, so the two
 * stay in step.
 */
#include "app/app.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "base/file_name.h"
#include "base/text.h"
#include "base/url.h"
#include "files/files.h"
#include "logging/logging.h"
#include "pendingrestore/pendingrestore.h"
#include "platform/session.h"

namespace ledgora::app {
namespace {

// In bytes: 64 KiB, used when the caller's count is out of range.
constexpr int64_t kDefaultTail = 65536;
// The largest count accepted, 2 MiB or 2097152 bytes. A larger one is not cut down to this but
// falls back to kDefaultTail.
constexpr int64_t kMaxTail = 2 * 1024 * 1024;

}  // namespace

constexpr json::Fields kAppInfo{
    json::Key("version", &AppInfo::version),
    json::Key("dataDir", &AppInfo::dataDir),
    json::Key("logFile", &AppInfo::logFile),
    json::Key("packageManaged", &AppInfo::packageManaged)
        .Note("apt or Flatpak keeps this copy up to date, so it never checks for updates itself."),
    json::Key("inFlatpak", &AppInfo::inFlatpak)
        .Note("Runs inside the Flatpak sandbox, so the desktop's portal starts it at login."),
};

void to_json(json::Json& j, const AppInfo& v) {
  j = kAppInfo.Write(v);
}
// The unnamed pointer only selects the overload by its type and is never read.
json::Ordered Describe(json::Schema& schema, const AppInfo*) {
  return schema.Record("AppInfo", kAppInfo);
}

AppInfo App::GetAppInfo() const {
  // Filled by position, so the order must follow the members of AppInfo; two neighbouring strings
  // swapped here would still compile.
  return AppInfo{version, dataDir.string(), logPath.string(), packageManaged, inFlatpak};
}

// Seeks to the last count bytes and reads from there to the end of the file. Lines appended after
// the size was taken come along too, so the text can be a little longer than count.
Result<std::string> App::ReadLogTail(int64_t count) const {
  if (logPath.empty()) return Fail("no log file configured");
  std::error_code ec;
  auto size = std::filesystem::file_size(logPath, ec);
  // A log that does not exist yet is an ordinary state, so the page gets a line to show instead of
  // an error.
  if (ec == std::errc::no_such_file_or_directory) return std::string("(log file not created yet)");
  if (ec) return Fail(fmt::format("stat log: {}", ec.message()));
  std::ifstream in(logPath, std::ios::binary);
  if (!in) return Fail(fmt::format("open log: {}", std::strerror(errno)));
  if (count < 1 || count > kMaxTail) count = kDefaultTail;
  // A file of 100000 bytes with a count of 65536 starts at 34464; one of 500 bytes starts at 0 and
  // is read whole. Comparing first keeps the unsigned subtraction from wrapping round.
  uint64_t start = static_cast<uint64_t>(count) < size ? size - static_cast<uint64_t>(count) : 0;
  if (!in.seekg(static_cast<std::streamoff>(start))) return Fail("seek log: cannot seek");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("read log: read failed");
  // Started mid-file, the first piece is probably a cut line, so everything up to the first
  // newline goes. Text without a newline is kept as it is.
  if (start > 0) {
    // Begin with a whole line.
    if (auto nl = text.find('\n'); nl != std::string::npos) text.erase(0, nl + 1);
  }
  return text;
}

Result<std::string> App::PickBackupFolder() const {
  return desktop->ChooseFolderDialog("Choose backup folder");
}

Result<std::string> App::PickLogoImage() const {
  return desktop->OpenFileDialog(
      "Choose company logo", {{"Image (*.png, *.jpg, *.jpeg, *.gif)", "*.png;*.jpg;*.jpeg;*.gif"}});
}

Result<std::string> App::PickRestoreFile() const {
  return desktop->OpenFileDialog("Choose backup file to restore",
                                 {{"Ledgora backup (*.zip, *.sqlite)", "*.zip;*.sqlite"}});
}

// Only checks and queues the file. The books are replaced later, when
// pendingrestore::ApplyIfPending runs on the same data folder.
Status App::RestoreFromBackup(const std::string& path) const {
  return pendingrestore::CheckAndQueue(dataDir, path);
}

bool App::HasPendingRestore() const {
  auto marker = pendingrestore::Read(dataDir);
  // The outer result says whether the read worked, the inner optional whether a marker was there.
  // A marker that can't be read answers false.
  return marker && marker->has_value();
}

Status App::CancelPendingRestore() const {
  return pendingrestore::Clear(dataDir);
}

Result<std::optional<pendingrestore::Failure>> App::TakeRestoreFailure() const {
  return pendingrestore::TakeFailure(dataDir);
}

// Returns the path written, or an empty string when the dialog gives no path, in which case
// nothing is written. Callers pass that empty string on as a success.
Result<std::string> App::saveWithDialog(const std::string& title, const std::string& defaultName,
                                        const platform::FileFilter& filter,
                                        const std::string& bytes) const {
  auto chosen = desktop->SaveFileDialog(title, defaultName, {filter});
  if (!chosen) return tl::unexpected(Wrap("save dialog", chosen.error()));
  if (chosen->empty()) return std::string();
  // Saving over an earlier copy must never leave half of the new one.
  if (auto written = files::ReplaceAtomically(*chosen, bytes, 0644); !written) {
    return Fail(fmt::format("write {}: {}", text::Quote(*chosen), written.error().message));
  }
  return *chosen;
}

Result<std::string> App::SaveCSV(const std::string& defaultName, const bridge::Bytes& bytes) const {
  return saveWithDialog("Save CSV", defaultName.empty() ? "export.csv" : defaultName,
                        {"CSV (*.csv)", "*.csv"}, bytes.data);
}

std::string InvoiceFileName(const std::string& number) {
  // The number becomes part of a path, so it goes through SafePart first. Credit notes use this
  // naming too.
  return filename::Compose("", filename::SafePart(number), ".pdf");
}

std::string StatementFileName(const statements::Statement& s) {
  return filename::Compose("Statement ", filename::SafePart(s.customerName),
                           fmt::format(" {} to {}.pdf", s.fromDate, s.toDate));
}

Result<std::string> App::SaveInvoicePDF(int64_t id) const {
  // Rendering comes before the dialog, so a document that fails to render never asks the user for
  // a place.
  auto [detail, bytes] = TRY(invoices::GetAndRenderPDF(*invoiceSvc, id));
  return saveWithDialog("Save invoice PDF", InvoiceFileName(detail.invoice.number),
                        {"PDF Document (*.pdf)", "*.pdf"}, bytes);
}

Result<std::string> App::SaveEInvoice(int64_t id, const std::string& format) const {
  auto file = TRY(einvoiceSvc->ExportFile(id, format));
  return saveWithDialog("Save e-invoice", file.name, {"XML document (*.xml)", "*.xml"}, file.xml);
}

Result<std::string> App::SaveCreditNoteEInvoice(int64_t id, const std::string& format) const {
  auto file = TRY(einvoiceSvc->ExportCreditNoteFile(id, format));
  return saveWithDialog("Save e-invoice", file.name, {"XML document (*.xml)", "*.xml"}, file.xml);
}

Status App::OpenInvoicePDF(int64_t id) const {
  auto [detail, bytes] = TRY(invoices::GetAndRenderPDF(*invoiceSvc, id));
  return openPdf(InvoiceFileName(detail.invoice.number), bytes);
}

Result<std::string> App::SaveCreditNotePDF(int64_t id) const {
  // The credit note service may be unset, so it is checked before it is dereferenced.
  if (!creditNoteSvc) return Fail("credit notes can't be saved here");
  auto [detail, bytes] = TRY(creditnotes::GetAndRenderPDF(*creditNoteSvc, id));
  return saveWithDialog("Save credit note PDF", InvoiceFileName(detail.creditNote.number),
                        {"PDF Document (*.pdf)", "*.pdf"}, bytes);
}

Status App::OpenCreditNotePDF(int64_t id) const {
  if (!creditNoteSvc) return Fail("credit notes can't be opened here");
  auto [detail, bytes] = TRY(creditnotes::GetAndRenderPDF(*creditNoteSvc, id));
  return openPdf(InvoiceFileName(detail.creditNote.number), bytes);
}

Result<std::string> App::SaveStatementPDF(const statements::Filter& filter) const {
  auto [statement, bytes] = TRY(statements::GenerateAndRenderPDF(*statementSvc, filter));
  return saveWithDialog("Save statement PDF", StatementFileName(statement),
                        {"PDF Document (*.pdf)", "*.pdf"}, bytes);
}

Status App::OpenStatementPDF(const statements::Filter& filter) const {
  auto [statement, bytes] = TRY(statements::GenerateAndRenderPDF(*statementSvc, filter));
  return openPdf(StatementFileName(statement), bytes);
}

// Writes the copy under its plain file name in the pdfs folder, so opening the same document again
// replaces the earlier copy instead of adding another.
Status App::openPdf(const std::string& fileName, const std::string& bytes) const {
  auto dir = dataDir / "pdfs";
  TRY_WRAP(files::MakeDirs(dir, 0755), "create pdf dir");
  std::error_code ec;
  // The outcome in ec is not looked at: failing to change the mode does not stop the document from
  // opening.
  std::filesystem::permissions(dir, std::filesystem::perms(0755), ec);
  auto path = dir / fileName;
  // The viewer may still have the previous copy open: it keeps reading the
  // old file while the new one takes its name.
  if (auto written = files::ReplaceAtomically(path, bytes, 0644); !written) {
    return Fail(fmt::format("write {}: {}", text::Quote(path.string()), written.error().message));
  }
  if (path.empty()) return Fail("open file: empty path");
  if (auto opened = desktop->OpenDefault(path.string()); !opened) {
    return tl::unexpected(Wrap("open file", opened.error()));
  }
  return Ok();
}

Result<std::string> App::PreviewInvoicePDF(const BrandPreview& preview) const {
  // The renderer is a callable that may be unset.
  if (!renderPreview) return Fail("preview is not available");
  auto bytes = TRY(renderPreview(preview));
  return bridge::Base64Encode(bytes);
}

// Returns nothing to the page: a refused or failed link is only logged. The desktop is reached
// only with an http or https scheme and a host, and it gets the parsed text, not the raw input.
void App::OpenURL(const std::string& text) const {
  auto trimmed = text::TrimCopy(text);
  auto parts = url::Parse(trimmed);
  if (!parts || parts->host.empty()) {
    logging::Warn("refused to open a malformed URL", {{"url", text}});
    return;
  }
  if (parts->scheme != "http" && parts->scheme != "https") {
    // Logs just the part before the first colon, such as ftp, not the whole link.
    logging::Warn("refused to open a non-web URL",
                  {{"scheme", trimmed.substr(0, trimmed.find(':'))}});
    return;
  }
  if (auto opened = desktop->OpenDefault(parts->text); !opened) {
    logging::Warn("could not open the link in the browser",
                  {{"url", parts->text}, {"err", opened.error()}});
  }
}

void App::Quit() const {
  desktop->Quit();
}

Result<loginitem::Status> App::LoginItemStatus() const {
  return loginItems->LoginItemStatus();
}

Status App::SetLoginItem(bool on) const {
  return loginItems->SetLoginItem(on);
}

Status App::OpenStartupSettings() const {
  // A folder set on loginItems wins; otherwise it is looked up, and a failed lookup ends the call
  // before any settings open.
  auto dir =
      loginItems->autostartDir.empty() ? TRY(loginitem::AutostartDir()) : loginItems->autostartDir;
  return platform::OpenStartupSettings(dir, *desktop);
}

}  // namespace ledgora::app

namespace ledgora::pendingrestore {

constexpr json::Fields kRestoreFailure{
    json::Key("source", &Failure::source)
        .Note("The chosen backup file; empty when the queued restore could not be read."),
    json::Key("reason", &Failure::reason),
    json::Key("booksUnchanged", &Failure::booksUnchanged)
        .Note("False only when the previous books could not be put back in place."),
};

// Kept in the namespace of Failure, where argument-dependent lookup finds it.
void to_json(json::Json& j, const Failure& v) {
  j = kRestoreFailure.Write(v);
}
json::Ordered Describe(json::Schema& schema, const Failure*) {
  return schema.Record("RestoreFailure", kRestoreFailure);
}

}  // namespace ledgora::pendingrestore

namespace ledgora::pdf {

// Read only: the page sends it for a preview.
constexpr json::Fields kBrandPreview{
    json::Key("company", &BrandPreview::company),
    json::Key("accentColor", &BrandPreview::accentColor),
    json::Key("logoSize", &BrandPreview::logoSize),
};

void Read(const json::Json& j, BrandPreview& v) {
  kBrandPreview.Read(j, v);
}
json::Ordered Describe(json::Schema& schema, const BrandPreview*) {
  return schema.Record("BrandPreview", kBrandPreview);
}

}  // namespace ledgora::pdf
