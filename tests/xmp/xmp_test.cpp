/*
 * Runs the packets that Packet() builds through an external PDF/A check, together with the info
 * dictionary they must agree with. The invoice() and kInvoiceInfo pair describes one document in
 * both notations. Tests change one side or both, then look at the text check() returns, where
 * empty means a pass. The last two tests inspect the packet text directly.
 */
#include "xmp/xmp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace ledgora::xmp {
namespace {

using testing::RunProcess;
using testing::TempDir;

// The info dictionary a writer would pair with the packet, as JSON for the check.
struct Info {
  std::string title, author, producer, creationDate, modDate;
};

// Escapes quotes and backslashes and passes other bytes through, so UTF-8 text survives. Values
// must hold no control characters, which JSON does not allow unescaped.
std::string json(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Runs the PDF/A check's XMP part on the packet; its output, empty when it passes.
std::string check(const std::string& packet, const Info& info, bool facturx) {
  TempDir dir;
  std::ofstream(dir / "packet.xml", std::ios::binary) << packet;
  std::string infoJson =
      "{\"Title\": " + json(info.title) + ", \"Producer\": " + json(info.producer) +
      ", \"CreationDate\": " + json(info.creationDate) + ", \"ModDate\": " + json(info.modDate);
  // An empty author is left out altogether, matching a packet that has no dc:creator.
  if (!info.author.empty()) infoJson += ", \"Author\": " + json(info.author);
  std::ofstream(dir / "info.json") << infoJson << "}";
  std::vector<std::string> argv{"/usr/bin/python3",
                                LEDGORA_SOURCE_DIR "/tests/pdf/pdfa/pdfa_check.py",
                                "--xmp",
                                (dir / "packet.xml").string(),
                                "--info",
                                (dir / "info.json").string()};
  if (facturx) argv.push_back("--facturx");
  auto run = RunProcess(argv);
  // Statuses 0 and 1 both mean the check ran, and its findings are in the output. Anything higher
  // becomes a non-empty message, so a broken script or missing interpreter cannot pass for a clean
  // result.
  if (run.exitStatus > 1) return "the check could not run: " + run.err;
  return run.out;
}

PdfaXmp invoice() {
  return {.title = "Invoice INV-0007",
          .producer = "Ledgora 1.4",
          .createDate = "2027-01-04T10:15:00+01:00",
          .modifyDate = "2027-01-04T09:20:00Z"};
}

// The same moments as in invoice(), in PDF date form: 2027-01-04T10:15:00+01:00 becomes
// D:20270104101500+01'00'. Change the two together.
const Info kInvoiceInfo{"Invoice INV-0007", "", "Ledgora 1.4", "D:20270104101500+01'00'",
                        "D:20270104092000Z"};

TEST(XmpPacket, PassesThePdfaCheckWithAndWithoutFacturX) {
  PdfaXmp plain = invoice();
  EXPECT_EQ(check(Packet(plain), kInvoiceInfo, false), "");

  PdfaXmp hybrid = invoice();
  hybrid.facturx = FacturX{};
  EXPECT_EQ(check(Packet(hybrid), kInvoiceInfo, true), "");
  // The default level was checked just above; these replace it on the same packet.
  for (const char* level : {"MINIMUM", "BASIC WL", "EXTENDED"}) {
    hybrid.facturx->conformanceLevel = level;
    EXPECT_EQ(check(Packet(hybrid), kInvoiceInfo, true), "") << level;
  }
}

TEST(XmpPacket, ValuesThatLookLikeMarkupReadBackAsWritten) {
  const std::string hostile = "Tom & Jerry <GmbH> \"Zürich\" 'ß'";
  PdfaXmp m = invoice();
  m.title = hostile;
  m.creator = hostile + " & Söhne";
  // XML forbids a bare "]]>" in text, so this value too has to be escaped to read back unchanged.
  m.producer = "a]]>b";
  Info info = kInvoiceInfo;
  info.title = hostile;
  info.author = hostile + " & Söhne";
  info.producer = "a]]>b";
  EXPECT_EQ(check(Packet(m), info, false), "");
}

TEST(XmpPacket, DisagreeingWithTheInfoDictionaryOrLackingFacturXFailsTheCheck) {
  Info otherTitle = kInvoiceInfo;
  otherTitle.title = "Invoice INV-0008";
  EXPECT_EQ(check(Packet(invoice()), otherTitle, false).substr(0, 9), "XMP-INFO:");

  Info otherHour = kInvoiceInfo;
  // The same digits with another zone: 10:15 UTC is an hour later than 10:15 at +01:00, so
  // comparing digits alone would miss the difference.
  otherHour.creationDate = "D:20270104101500Z";
  EXPECT_EQ(check(Packet(invoice()), otherHour, false).substr(0, 9), "XMP-INFO:");

  // Without the fx part a Factur-X file's metadata is incomplete.
  EXPECT_NE(check(Packet(invoice()), kInvoiceInfo, true).find("FX-SCHEMA:"), std::string::npos);
}

TEST(XmpPacket, NamesAnAuthorOnlyWhenThereIsOne) {
  PdfaXmp m = invoice();
  // The whole element has to be absent, not just empty, when there is no creator.
  EXPECT_EQ(Packet(m).find("dc:creator"), std::string::npos);
  m.creator = "Nordlicht Design GmbH";
  EXPECT_NE(Packet(m).find("<rdf:li>Nordlicht Design GmbH</rdf:li>"), std::string::npos);
}

TEST(XmpPacket, IsAWholePacket) {
  const std::string packet = Packet(invoice());
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // three escaped bytes are the UTF-8 byte order mark.
  EXPECT_EQ(packet.rfind("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>", 0),
            0u);
  EXPECT_TRUE(packet.ends_with("<?xpacket end=\"r\"?>"));
}

}  // namespace
}  // namespace ledgora::xmp
