#pragma once
// The XMP metadata packet of an archival (PDF/A-3b) document: its title,
// author, producer and dates as the info dictionary holds them, and, for a
// Factur-X invoice, the fx properties with the extension schema that PDF/A
// requires for any namespace it does not know.
#include <optional>
#include <string>

namespace ledgora::xmp {

struct FacturX {
  std::string conformanceLevel = "EN 16931";  // MINIMUM, BASIC WL, BASIC, EN 16931, EXTENDED
  std::string fileName = "factur-x.xml";
  std::string version = "1.0";
  std::string documentType = "INVOICE";
};

struct PdfaXmp {
  std::string title;
  std::string creator;      // dc:creator, the info dictionary's Author; left out when empty
  std::string producer;     // pdf:Producer
  std::string creatorTool;  // xmp:CreatorTool, the info dictionary's Creator; left out when empty
  // ISO 8601 with an offset ("2027-01-04T10:00:00+01:00"), the same instants
  // as the info dictionary's CreationDate and ModDate.
  std::string createDate;
  std::string modifyDate;
  std::optional<FacturX> facturx;
};

// The whole packet, <?xpacket begin…?> to <?xpacket end="w"?>, in UTF-8 and
// with every value escaped; meant for an uncompressed metadata stream.
std::string Packet(const PdfaXmp& meta);

}  // namespace ledgora::xmp
