/*
 * Tests the App object and the operation table the page calls, with real databases and files in
 * temporary folders and a scripted desktop in place of dialogs and programs. A test sets the path
 * the next dialog answers, calls an operation, then checks the recorded title, offered name and
 * written bytes. The PDF tests first use stub renderers that return short texts, so names and
 * folders can be checked exactly. The last test uses the real renderers and inspects their output
 * with command-line tools.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/operations.h"
#include "app/services.h"
#include "db/open.h"
#include "logging/logging.h"
#include "support/headless_books.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using testing::TempDir;

// Stands in for the user at the native dialogs and for the browser.
class ScriptedDesktop : public platform::Desktop {
 public:
  // What every dialog returns. An empty string plays a user who cancelled, and that is also the
  // initial state.
  std::string answer;
  // Every URI or path handed to the desktop, in order; nothing is launched.
  std::vector<std::string> opened;
  std::string lastTitle, lastDefaultName;
  std::vector<platform::FileFilter> lastFilters;

  Result<std::string> SaveFileDialog(const std::string& title, const std::string& name,
                                     const std::vector<platform::FileFilter>& filters) override {
    // The arguments are kept so a test can check what the user would have been shown, even when
    // the answer is a cancel.
    lastTitle = title;
    lastDefaultName = name;
    lastFilters = filters;
    return answer;
  }
  Result<std::string> OpenFileDialog(const std::string& title,
                                     const std::vector<platform::FileFilter>& filters) override {
    lastTitle = title;
    lastFilters = filters;
    return answer;
  }
  Result<std::string> ChooseFolderDialog(const std::string& title) override {
    lastTitle = title;
    return answer;
  }
  Status OpenDefault(const std::string& uri) override {
    opened.push_back(uri);
    return Ok();
  }
  void Quit() override {}
};

// Reads in binary so the bytes compare exactly. A file that cannot be opened gives an empty
// string, so a missing file shows up as a mismatch.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AppTest, ReadLogTailStartsAtAWholeLineAndFallsBackTo64KiB) {
  TempDir dir;
  ScriptedDesktop desktop;
  App app{dir.path(), "v1", dir / "ledgora.log", false, &desktop};
  // A log that does not exist yet is a normal answer with a readable text, unlike the unset path
  // at the end of this test.
  EXPECT_EQ(*app.ReadLogTail(10), "(log file not created yet)");
  std::string log;
  // Each line is 17 bytes plus its digits, so the log comes to 103890 bytes: below the 1 MiB asked
  // for next and above the 64 KiB fallback.
  for (int i = 0; i < 5000; ++i) log += "line " + std::to_string(i) + " of the log\n";
  std::ofstream(dir / "ledgora.log") << log;
  EXPECT_EQ(*app.ReadLogTail(1 << 20), log) << "shorter than the count: whole file";
  // The last line is 21 bytes long. The 25 asked for reach 4 bytes into the line before, and that
  // fragment is dropped.
  EXPECT_EQ(*app.ReadLogTail(25), "line 4999 of the log\n");
  // Zero, a negative count and 3 MiB must all fall back to 65536 bytes. Had the 3 MiB been
  // accepted, the whole log would have come back.
  for (int64_t count : {0LL, -5LL, 3LL * 1024 * 1024}) {
    auto tail = *app.ReadLogTail(count);
    EXPECT_LE(tail.size(), 65536u);
    // Only the broken first line may be cut off, so the tail stays close to the full 64 KiB.
    EXPECT_GT(tail.size(), 65000u);
    EXPECT_TRUE(tail.starts_with("line ")) << count;
  }
  App noLog{dir.path(), "v1", "", false, &desktop};
  EXPECT_EQ(noLog.ReadLogTail(10).error().message, "no log file configured");
}

TEST(AppTest, SaveCsvWritesTheBytesWhereTheUserChose) {
  TempDir dir;
  ScriptedDesktop desktop;
  App app{dir.path(), "v1", "", false, &desktop};
  // An empty answer is a cancelled dialog: the call succeeds with an empty path. The empty name
  // passed in must be offered as export.csv.
  desktop.answer = "";
  EXPECT_EQ(*app.SaveCSV("", {"a,b\n"}), "") << "cancelled";
  EXPECT_EQ(desktop.lastDefaultName, "export.csv");
  EXPECT_EQ(desktop.lastTitle, "Save CSV");
  ASSERT_EQ(desktop.lastFilters.size(), 1u);
  EXPECT_EQ(desktop.lastFilters[0].pattern, "*.csv");

  desktop.answer = (dir / "out.csv").string();
  // The answer is the path the user chose, not the name that was suggested.
  EXPECT_EQ(*app.SaveCSV("ledgora-customers.csv", {"a,b\n"}), desktop.answer);
  EXPECT_EQ(slurp(dir / "out.csv"), "a,b\n");
  // The mask keeps only the nine read, write and execute bits, and they must be exactly 0644.
  EXPECT_EQ(std::filesystem::status(dir / "out.csv").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));

  // The folder does not exist, so the write must fail. The message has to name the quoted path;
  // the system's own reason after it is left open.
  desktop.answer = (dir / "missing" / "out.csv").string();
  auto failed = app.SaveCSV("x.csv", {"a"});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message.starts_with("write \"" + desktop.answer + "\": "));
}

TEST(AppTest, OpenUrlOpensOnlyWebLinksAndLogsRefusals) {
  TempDir dir;
  auto log = logging::Setup(dir.path());
  ASSERT_TRUE(log);
  ScriptedDesktop desktop;
  App app{dir.path(), "v1", "", false, &desktop};
  // The spaces around the link are dropped and the scheme is lowered, while the path keeps its
  // capital P.
  app.OpenURL("  HTTPS://example.com/Pay  ");
  app.OpenURL("mailto:someone@example.com");
  app.OpenURL("file:///etc/passwd");
  app.OpenURL("not a url");
  app.OpenURL("FTP://files.example.com/x");
  app.OpenURL("Http://example.com");
  // Closed before the log file is read back below.
  log->close();
  // The opener gets the parsed link with its scheme in lower case.
  EXPECT_EQ(desktop.opened,
            (std::vector<std::string>{"https://example.com/Pay", "http://example.com"}));
  auto text = slurp(log->logPath);
  // Links without a host never reach the scheme check.
  EXPECT_NE(text.find("msg=\"refused to open a malformed URL\" url=mailto:someone@example.com"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("msg=\"refused to open a malformed URL\" url=file:///etc/passwd"),
            std::string::npos);
  // This link has a host, so it gets as far as the scheme check, and the scheme is logged as it
  // was typed.
  EXPECT_NE(text.find("msg=\"refused to open a non-web URL\" scheme=FTP"), std::string::npos);
  EXPECT_NE(text.find("msg=\"refused to open a malformed URL\" url=\"not a url\""),
            std::string::npos);
}

}  // namespace
}  // namespace ledgora::app

namespace ledgora::app {
namespace {

// Calls every operation with nine nulls, more than any of them takes. Each must refuse by the
// number of arguments, with its own path at the front of the message, so no operation gets to run
// with bad input.
TEST(OperationsTest, EveryBoundPathAnswersEvenWithWrongArguments) {
  TempDir dir;
  auto db = db::Open(dir.path());
  ASSERT_TRUE(db);
  auto services = Services::Build(*db, dir.path(), SystemClock());
  ScriptedDesktop desktop;
  App app{dir.path(), "v1", "", false, &desktop};
  auto table = BuildOperations(app, *services);
  auto tooMany = json::Json::array();
  for (int i = 0; i < 9; ++i) tooMany.push_back(nullptr);
  for (const auto& path : table.Paths()) {
    auto r = table.Call(path, tooMany);
    ASSERT_FALSE(r) << path;
    EXPECT_TRUE(r.error().message.starts_with(path + ": takes ")) << r.error().message;
  }
  // Keeps the loop above from passing on an empty or badly shrunken table.
  EXPECT_GE(table.Paths().size(), 25u);
}

// The page saves settings through their own records, which check every
// value; a write of any key by name would pass those checks by.
TEST(OperationsTest, SettingsAreNotWrittenByKeyFromThePage) {
  TempDir dir;
  testing::HeadlessBooks books{dir.path()};
  const std::pair<const char*, json::Json> calls[] = {
      {"settings.Service.Set", json::Json::array({"COMPANY_NAME", "Acme"})},
      {"settings.Service.SetMany", json::Json::array({{{"COMPANY_NAME", "Acme"}}})},
  };
  for (const auto& [path, args] : calls) {
    auto r = books.table.Call(path, args);
    ASSERT_FALSE(r) << path;
    // NotFound shows that the table has no such operation at all. An operation that exists but
    // dislikes its arguments would fail in another way.
    EXPECT_EQ(r.error().kind, ErrorKind::NotFound) << path;
    EXPECT_EQ(r.error().message, std::string("unknown operation ") + path);
  }
  // The refused calls must not have changed anything either.
  EXPECT_EQ(*books.services->settings.Get("COMPANY_NAME"), "");
}

}  // namespace
}  // namespace ledgora::app

namespace ledgora::app {
namespace {

// A business with one sent invoice and a renderer that stands in for the
// PDF layout, so the file handling is what is tested here.
class PdfOperationsTest : public ::testing::Test {
 protected:
  // Prepares the data in the order it depends on: the renderers, the customer, the number prefix,
  // then the invoice. A failed ASSERT here also keeps the test body from running.
  void SetUp() override {
    auto opened = db::Open(dir.path());
    ASSERT_TRUE(opened);
    services = Services::Build(*opened, dir.path(), SystemClock());
    // The number is part of the text, so a test can tell from the bytes which invoice was
    // rendered.
    services->invoices.renderer = [](const invoices::Detail& d) -> Result<std::string> {
      return "%PDF-1.4 invoice " + d.invoice.number;
    };
    services->statements.renderer = [](const statements::Statement& s) -> Result<std::string> {
      return "%PDF-1.4 statement " + s.customerName;
    };
    // The ampersand is there for the statement test, which expects it to be replaced in the file
    // name.
    auto customer = services->customers.Create({.name = "A&B Ltd"});
    ASSERT_TRUE(customer) << customer.error().message;
    customerId = customer->id;
    // Set before the invoice is created, so that its number takes the prefix. The slash and colon
    // make INV/2026:0001 unfit as a file name.
    ASSERT_TRUE(services->settings.Set("INVOICE_NUMBER_PREFIX", "INV/2026:"));
    invoices::CreateInput in{.customerId = customerId,
                             .issueDate = "2026-01-05",
                             .dueDate = "2026-01-20",
                             .currencyCode = "USD",
                             .status = "sent"};
    in.lines.push_back({.description = "Work", .quantity = "1", .unitPrice = "10"});
    auto created = services->invoices.Create(in);
    ASSERT_TRUE(created) << created.error().message;
    invoiceId = created->invoice.id;
    // Built last, because the App keeps pointers to the services and the desktop.
    app = App{dir.path(), "v1", "", false, &desktop, &services->invoices, &services->statements};
  }

  // Members are destroyed in reverse order, so the services and their database go before the
  // folder they live in. The App comes after everything it points to.
  TempDir dir;
  std::unique_ptr<Services> services;
  ScriptedDesktop desktop;
  App app;
  int64_t customerId = 0, invoiceId = 0;
};

TEST_F(PdfOperationsTest, InvoicePdfIsOfferedUnderItsSafeNumberAndOpenedFromPdfs) {
  desktop.answer = (dir / "chosen.pdf").string();
  // Saving writes where the dialog said. Only the offered name is cleaned, from INV/2026:0001 to
  // INV_2026_0001; the document itself keeps the real number.
  EXPECT_EQ(*app.SaveInvoicePDF(invoiceId), desktop.answer);
  EXPECT_EQ(desktop.lastDefaultName, "INV_2026_0001.pdf");
  EXPECT_EQ(desktop.lastTitle, "Save invoice PDF");
  EXPECT_EQ(slurp(dir / "chosen.pdf"), "%PDF-1.4 invoice INV/2026:0001");

  // Opening asks no question: the PDF is written to the pdfs folder in the data directory, and
  // that path goes to the desktop.
  ASSERT_TRUE(app.OpenInvoicePDF(invoiceId));
  auto written = dir / "pdfs" / "INV_2026_0001.pdf";
  EXPECT_EQ(desktop.opened, std::vector<std::string>{written.string()});
  EXPECT_EQ(slurp(written), "%PDF-1.4 invoice INV/2026:0001");
  // An unknown id must be reported as such and not end in an empty PDF.
  EXPECT_EQ(app.OpenInvoicePDF(999).error().message, "invoice not found");
}

TEST_F(PdfOperationsTest, CreditNotePdfIsSavedAndOpenedUnderItsNumber) {
  // The fixture stubs only invoices and statements, so credit notes get their own stub here.
  services->creditnotes.renderer = [](const creditnotes::Detail& d) -> Result<std::string> {
    return "%PDF-1.4 credit note " + d.creditNote.number;
  };
  // The fixture's App is built without this service, so the test connects it itself.
  app.creditNoteSvc = &services->creditnotes;
  // As with invoices, the prefix has to be in place before the number is given out.
  ASSERT_TRUE(services->settings.Set("CREDIT_NOTE_NUMBER_PREFIX", "CN/2026:"));
  // Credits the whole invoice, so no lines need to be listed.
  auto note = services->creditnotes.Create({.invoiceId = invoiceId, .full = true});
  ASSERT_TRUE(note) << note.error().message;

  desktop.answer = (dir / "chosen.pdf").string();
  EXPECT_EQ(*app.SaveCreditNotePDF(note->creditNote.id), desktop.answer);
  EXPECT_EQ(desktop.lastDefaultName, "CN_2026_0001.pdf");
  EXPECT_EQ(desktop.lastTitle, "Save credit note PDF");
  EXPECT_EQ(slurp(dir / "chosen.pdf"), "%PDF-1.4 credit note CN/2026:0001");
  ASSERT_TRUE(app.OpenCreditNotePDF(note->creditNote.id));
  EXPECT_EQ(slurp(dir / "pdfs" / "CN_2026_0001.pdf"), "%PDF-1.4 credit note CN/2026:0001");
}

TEST_F(PdfOperationsTest, StatementFileNameCarriesCustomerAndPeriod) {
  desktop.answer = "";
  statements::Filter filter{customerId, "2026-01-01", "2026-03-31"};
  // Cancelling still records the offered name, which is all that is checked here; no file is
  // chosen.
  EXPECT_EQ(*app.SaveStatementPDF(filter), "");
  // Only the ampersand is replaced. Spaces and hyphens are allowed in the name, so the customer
  // and period stay readable.
  EXPECT_EQ(desktop.lastDefaultName, "Statement A_B Ltd 2026-01-01 to 2026-03-31.pdf");
  EXPECT_EQ(desktop.lastTitle, "Save statement PDF");
  ASSERT_TRUE(app.OpenStatementPDF(filter));
  EXPECT_TRUE(
      std::filesystem::exists(dir / "pdfs" / "Statement A_B Ltd 2026-01-01 to 2026-03-31.pdf"));
}

// Calls that can wait on a person or a mail server belong to the Waiting lane, so they do not hold
// up the Quick ones. The dialog operations are really called, which proves that each one shows a
// dialog and that the list here is right.
TEST_F(PdfOperationsTest, OperationsThatShowADialogWaitBesideTheQuickOnes) {
  auto table = BuildOperations(app, *services);
  statements::Filter filter{customerId, "2026-01-01", "2026-03-31"};
  // The desktop's answer stays empty, so each of these dialogs is cancelled and no file gets
  // written.
  const std::pair<const char*, json::Json> dialogs[] = {
      {"main.App.SaveInvoicePDF", json::Json::array({invoiceId})},
      {"main.App.SaveStatementPDF", json::Json::array({json::Json(filter)})},
      {"main.App.PickBackupFolder", json::Json::array()},
      {"main.App.PickLogoImage", json::Json::array()},
      {"main.App.PickRestoreFile", json::Json::array()},
      {"main.App.SaveCSV", json::Json::array({"x.csv", bridge::Base64Encode("a")})},
  };
  for (const auto& [path, args] : dialogs) {
    // Cleared for every call, or the title left by the previous dialog would satisfy the check.
    desktop.lastTitle.clear();
    ASSERT_TRUE(table.Call(path, args)) << path;
    EXPECT_FALSE(desktop.lastTitle.empty()) << path << " showed no dialog";
    EXPECT_EQ(table.LaneOf(path), bridge::Lane::Waiting) << path;
  }
  // Only the lane is looked up for these; calling them would try to send mail.
  for (const char* path :
       {"email.Service.SendInvoice", "email.Service.SendStatement", "email.Service.TestSend"}) {
    EXPECT_EQ(table.LaneOf(path), bridge::Lane::Waiting) << path;
  }
  // A path the table does not know is answered as Quick and is not an error here.
  for (const char* path : {"customers.Service.List", "invoices.Service.List", "main.App.GetAppInfo",
                           "main.App.OpenURL", "no.Such.Operation"}) {
    EXPECT_EQ(table.LaneOf(path), bridge::Lane::Quick) << path;
  }
}

TEST_F(PdfOperationsTest, PreviewNeedsARendererAndAnswersBase64) {
  // The fixture sets no preview renderer, so the first call must fail with a message and not crash
  // on an empty function.
  EXPECT_EQ(app.PreviewInvoicePDF({}).error().message, "preview is not available");
  app.renderPreview = [](const BrandPreview& p) -> Result<std::string> {
    return "pdf:" + p.accentColor;
  };
  // The colour passes through the stub, which shows that the page's unsaved choices reach the
  // renderer. The bytes are encoded because the answer travels as JSON text.
  EXPECT_EQ(*app.PreviewInvoicePDF({.accentColor = "#123456"}),
            bridge::Base64Encode("pdf:#123456"));
}

}  // namespace
}  // namespace ledgora::app

namespace ledgora::app {
namespace {

// Runs a program and answers its standard output. A bad exit status marks the test as failed but
// does not stop it, so a later comparison may fail as well.
std::string runTool(const std::vector<std::string>& argv) {
  testing::ProcessResult r = testing::RunProcess(argv);
  EXPECT_EQ(r.exitStatus, 0) << argv[0] << ": " << r.err;
  return r.out;
}

// The renderer the program wires: an invoice whose customer prefers
// Factur-X and that is ready goes out as the hybrid whichever way it leaves,
// and the backup keeps the opened copy as it was written.
TEST(HybridPdfTest, SavedOpenedAndBackedUpInvoicesAllCarryTheirFacturX) {
  TempDir dir;
  auto opened = db::Open(dir.path());
  ASSERT_TRUE(opened);
  auto services = Services::Build(*opened, dir.path(), SystemClock());
  // The seller's name, address, VAT number and bank account are filled in because the invoice must
  // be complete enough for an e-invoice. The backup folder is set for the BackupNow call further
  // down.
  ASSERT_TRUE(services->settings.SetMany({{"COMPANY_NAME", "Nordlicht Design GmbH"},
                                          {"COMPANY_EMAIL", "rechnung@nordlicht.example"},
                                          {"COMPANY_STREET", "Hafenstraße 12"},
                                          {"COMPANY_POSTCODE", "20457"},
                                          {"COMPANY_CITY", "Hamburg"},
                                          {"COMPANY_COUNTRY", "DE"},
                                          {"COMPANY_VAT_ID", "DE123456789"},
                                          {"BANK_IBAN", "DE89370400440532013000"},
                                          {"BACKUP_FOLDER", (dir / "backups").string()}}));
  // The buyer needs a full address and a reference too.
  customers::CreateInput who{.name = "Stadt Kiel", .email = "einkauf@kiel.example"};
  who.addressStreet = "Markt 1";
  who.addressPostcode = "24103";
  who.addressCity = "Kiel";
  who.addressCountry = "DE";
  who.vatId = "DE987654321";
  who.buyerReference = "04011000-12345-03";
  // This preference is what makes the ordinary invoice PDF carry the XML.
  who.einvoiceFormat = "facturx";
  auto customer = services->customers.Create(who);
  ASSERT_TRUE(customer) << customer.error().message;
  invoices::CreateInput in{.customerId = customer->id,
                           .issueDate = "2027-01-04",
                           .dueDate = "2027-01-18",
                           .currencyCode = "EUR",
                           .status = "sent"};
  in.lines.push_back(
      {.description = "Beratung", .quantity = "2", .unitPrice = "150", .taxRatePercent = "19"});
  auto created = services->invoices.Create(in);
  ASSERT_TRUE(created) << created.error().message;
  const int64_t id = created->invoice.id;

  ScriptedDesktop desktop;
  // No renderer is replaced in this test, so the PDFs come from the ones Services::Build set up.
  App app{dir.path(), "v1", "", false, &desktop, &services->invoices, &services->statements};
  desktop.answer = (dir / "saved.pdf").string();
  ASSERT_TRUE(app.SaveInvoicePDF(id));
  ASSERT_TRUE(app.OpenInvoicePDF(id));
  // No prefix was set, so the first invoice is INV-0001, a number that needs no cleaning as a file
  // name.
  const auto kept = dir / "pdfs" / "INV-0001.pdf";
  // Both ways out are checked, the saved copy and the opened one. pdfdetach numbers the
  // attachments, so the match also requires the XML to be the first.
  for (const auto& pdf : {dir / "saved.pdf", kept})
    EXPECT_NE(runTool({"/usr/bin/pdfdetach", "-list", pdf.string()}).find("1: factur-x.xml"),
              std::string::npos)
        << pdf;

  auto zip = services->backup.BackupNow();
  ASSERT_TRUE(zip) << zip.error().message;
  // unzip -p prints the entry's raw bytes, so this compares the backed-up PDF with the one on disk
  // byte for byte.
  EXPECT_EQ(runTool({"/usr/bin/unzip", "-p", *zip, "pdfs/INV-0001.pdf"}), slurp(kept));

  // Its credit in full: the PDF carries the credit note's own e-invoice, and
  // the e-invoice saves under the credit note's number.
  app.einvoiceSvc = &services->einvoices;
  app.creditNoteSvc = &services->creditnotes;
  auto note = services->creditnotes.Create({.invoiceId = id, .full = true});
  ASSERT_TRUE(note) << note.error().message;
  // A new credit note is issued as a separate step, here before its PDF and e-invoice are saved.
  ASSERT_TRUE(services->creditnotes.Issue(note->creditNote.id));
  desktop.answer = (dir / "credit.pdf").string();
  ASSERT_TRUE(app.SaveCreditNotePDF(note->creditNote.id));
  auto saved = dir / "credit.xml";
  // Takes the XML back out of the PDF, so the check reads what a recipient would get.
  runTool({"/usr/bin/pdfdetach", "-savefile", "factur-x.xml", "-o", saved.string(),
           (dir / "credit.pdf").string()});
  // 381 is the standard document code for a credit note, where an invoice has 380. It proves that
  // the XML is the note's own and not a copy of the invoice's.
  EXPECT_NE(slurp(saved).find("<ram:TypeCode>381</ram:TypeCode>"), std::string::npos);
  desktop.answer = (dir / "chosen.xml").string();
  auto savedXml = app.SaveCreditNoteEInvoice(note->creditNote.id, "facturx");
  ASSERT_TRUE(savedXml) << savedXml.error().message;
  // The file is offered under the credit note's number, while the XML inside must refer to the
  // invoice it credits, INV-0001.
  EXPECT_EQ(desktop.lastDefaultName, "CN-0001.xml");
  EXPECT_NE(slurp(dir / "chosen.xml").find("<ram:IssuerAssignedID>INV-0001</ram:IssuerAssignedID>"),
            std::string::npos);
}

}  // namespace
}  // namespace ledgora::app
