/*
 * Writes the metadata packet as one string, from fixed XML templates filled with escaped values.
 * Packet opens the envelope, appends the PDF/A identification and the document properties, adds
 * the two Factur-X blocks when the caller supplies them, and closes the envelope. Each of these
 * blocks is a complete rdf:Description ending in a line break, so Packet can simply append one
 * after another.
 */
#include "xmp/xmp.h"

#include <fmt/format.h>

#include "base/text.h"

namespace ledgora::xmp {

namespace {

// Used both where the extension schema declares the namespace and where the values bind the fx
// prefix to it. The two must be the same string, or the schema would describe another namespace
// than the one in use.
constexpr const char* kFacturXNamespace = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";

std::string identification() {
  return R"(  <rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">
   <pdfaid:part>3</pdfaid:part>
   <pdfaid:conformance>B</pdfaid:conformance>
  </rdf:Description>
)";
}

std::string document(const PdfaXmp& m) {
  using text::EscapeXml;
  // creator and tool carry their own indentation and line break, so an empty one vanishes from the
  // template without leaving a blank line or an empty element.
  std::string creator;
  if (!m.creator.empty())
    creator = fmt::format("   <dc:creator><rdf:Seq><rdf:li>{}</rdf:li></rdf:Seq></dc:creator>\n",
                          EscapeXml(m.creator));
  std::string tool;
  if (!m.creatorTool.empty())
    tool = fmt::format("   <xmp:CreatorTool>{}</xmp:CreatorTool>\n", EscapeXml(m.creatorTool));
  return fmt::format(
      R"(  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">{}</rdf:li></rdf:Alt></dc:title>
{}   <dc:format>application/pdf</dc:format>
{}   <xmp:CreateDate>{}</xmp:CreateDate>
   <xmp:ModifyDate>{}</xmp:ModifyDate>
   <pdf:Producer>{}</pdf:Producer>
  </rdf:Description>
)",
      EscapeXml(m.title), creator, tool, EscapeXml(m.createDate), EscapeXml(m.modifyDate),
      EscapeXml(m.producer));
}

// Both arguments go in unescaped, so they must already be valid XML text; the calls below pass
// plain literals.
std::string schemaProperty(std::string_view name, std::string_view description) {
  return fmt::format(R"(       <rdf:li rdf:parseType="Resource">
        <pdfaProperty:name>{}</pdfaProperty:name>
        <pdfaProperty:valueType>Text</pdfaProperty:valueType>
        <pdfaProperty:category>external</pdfaProperty:category>
        <pdfaProperty:description>{}</pdfaProperty:description>
       </rdf:li>
)",
                     name, description);
}

// PDF/A readers know only a fixed set of schemas; fx must describe itself.
std::string facturXSchema() {
  // The four property names declared here match the four elements facturXValues writes. A property
  // added there needs an entry here as well.
  return fmt::format(
      R"(  <rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/" xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">
   <pdfaExtension:schemas>
    <rdf:Bag>
     <rdf:li rdf:parseType="Resource">
      <pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>
      <pdfaSchema:namespaceURI>{}</pdfaSchema:namespaceURI>
      <pdfaSchema:prefix>fx</pdfaSchema:prefix>
      <pdfaSchema:property>
       <rdf:Seq>
{}{}{}{}       </rdf:Seq>
      </pdfaSchema:property>
     </rdf:li>
    </rdf:Bag>
   </pdfaExtension:schemas>
  </rdf:Description>
)",
      kFacturXNamespace,
      schemaProperty("DocumentFileName", "The name of the embedded XML document"),
      schemaProperty("DocumentType",
                     "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER"),
      schemaProperty("Version",
                     "The actual version of the standard applying to the embedded XML document"),
      schemaProperty("ConformanceLevel", "The conformance level of the embedded XML document"));
}

std::string facturXValues(const FacturX& fx) {
  using text::EscapeXml;
  return fmt::format(R"(  <rdf:Description rdf:about="" xmlns:fx="{}">
   <fx:DocumentType>{}</fx:DocumentType>
   <fx:DocumentFileName>{}</fx:DocumentFileName>
   <fx:Version>{}</fx:Version>
   <fx:ConformanceLevel>{}</fx:ConformanceLevel>
  </rdf:Description>
)",
                     kFacturXNamespace, EscapeXml(fx.documentType), EscapeXml(fx.fileName),
                     EscapeXml(fx.version), EscapeXml(fx.conformanceLevel));
}

}  // namespace

std::string Packet(const PdfaXmp& meta) {
  // The three escaped bytes are U+FEFF in UTF-8, which tells a packet scanner the encoding.
  std::string out =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  out += identification();
  out += document(meta);
  // Schema and values go in together or not at all, since neither is of use alone.
  if (meta.facturx) {
    out += facturXSchema();
    out += facturXValues(*meta.facturx);
  }
  // No padding for editing in place: an archived document is not edited,
  // and every invoice would carry the two kilobytes.
  out += " </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"r\"?>";
  return out;
}

}  // namespace ledgora::xmp
