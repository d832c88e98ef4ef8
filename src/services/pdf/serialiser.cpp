// Writing a finished document: its objects, fonts and their subsets, image
// and content streams, the cross-reference section and the trailer.
#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "base/embedded.h"
#include "base/text.h"
#include "pdf/core_fonts.h"
#include "pdf/document_state.h"
#include "pdf/font_subsets.h"
#include "xmp/xmp.h"

namespace ledgora {
std::span<const EmbeddedFile> embeddedColourProfile();
}

namespace ledgora::pdf {

namespace {
constexpr const char* kProducer = "Ledgora";
}  // namespace

namespace {

// A character as UTF-16BE hex digits: a surrogate pair beyond U+FFFF.
std::string utf16Hex(char32_t cp) {
  if (cp < 0x10000) return fmt::format("{:04X}", unsigned(cp));
  cp -= 0x10000;
  return fmt::format("{:04X}{:04X}", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
}

// A text string for the document information: plain when it is ASCII,
// otherwise UTF-16BE with a byte-order mark.
std::string textString(std::string_view utf8) {
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; });
  std::string out;
  if (ascii) {
    out += '(';
    escapeLiteral(out, utf8);
    out += ')';
    return out;
  }
  out = "<FEFF";
  for (size_t i = 0; i < utf8.size();) out += utf16Hex(text::NextCodePoint(utf8, i));
  out += '>';
  return out;
}

}  // namespace

namespace {

// Writes the numbered objects of a file. Packed, the dictionaries go into
// one compressed object stream and the cross-reference table into a
// compressed stream of its own (PDF 1.5): a third of an invoice's bytes
// were dictionaries and the table, all plain text. Unpacked, every object
// is plain and the table classic, for reading the file by eye.
class ObjectWriter {
 public:
  ObjectWriter(Deflater* packer, std::string_view version) : packer_(packer) {
    out.reserve(16384);
    out += "%PDF-";
    out += version;
    out += "\n%\xE2\xE3\xCF\xD3\n";
    entries_.push_back({});  // object 0: the head of the free list
  }

  std::string out;

  int Reserve() {
    entries_.push_back({});
    return int(entries_.size()) - 1;
  }
  // A dictionary (or any object but a stream) under a reserved number.
  void Define(int n, std::string_view body) {
    if (!packer_) {
      begin(n);
      out += body;
      out += "\nendobj\n";
      return;
    }
    entries_[n] = {2, 0, packed_.size()};
    packedIndex_ += std::to_string(n);
    packedIndex_ += ' ';
    packedIndex_ += std::to_string(packedBodies_.size());
    packedIndex_ += ' ';
    packedBodies_ += body;
    packedBodies_ += '\n';
    packed_.push_back(n);
  }
  int Object(std::string_view body) {
    int n = Reserve();
    Define(n, body);
    return n;
  }
  int Stream(std::string_view dict, std::string_view data) {
    int n = Reserve();
    Stream(n, dict, data);
    return n;
  }
  void Stream(int n, std::string_view dict, std::string_view data) {
    begin(n);
    out += "<<";
    out += dict;
    out += " /Length ";
    out += std::to_string(data.size());
    out += ">>\nstream\n";
    out += data;
    out += "\nendstream\nendobj\n";
  }

  // Writes what is still held back and the cross-reference section; the
  // file is complete after it. `trailer` adds entries to the trailer.
  void Finish(int root, int info, std::string_view trailer) {
    if (!packer_) {
      size_t xref = out.size();
      out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", entries_.size());
      for (size_t i = 1; i < entries_.size(); ++i)
        out += fmt::format("{:010d} 00000 n \n", entries_[i].offset);
      out +=
          fmt::format("trailer\n<</Size {} /Root {} 0 R /Info {} 0 R{}>>\nstartxref\n{}\n%%EOF\n",
                      entries_.size(), root, info, trailer, xref);
      return;
    }
    if (!packed_.empty()) {
      int objStm = Reserve();
      Stream(objStm,
             fmt::format(" /Type /ObjStm /N {} /First {} /Filter /FlateDecode", packed_.size(),
                         packedIndex_.size()),
             packer_->Compress(packedIndex_ + packedBodies_));
      for (int n : packed_) entries_[n].offset = size_t(objStm);
    }
    int xrefObj = Reserve();
    size_t xref = out.size();
    entries_[xrefObj] = {1, xref, 0};
    // Field widths: as many bytes as the largest offset or object stream
    // index needs.
    size_t maxOffset = xref, maxIndex = 0;
    for (const Entry& e : entries_) maxIndex = std::max(maxIndex, e.index);
    int w2 = 1, w3 = 1;
    while (w2 < 8 && (maxOffset >> (8 * w2)) != 0) ++w2;
    while (w3 < 8 && (maxIndex >> (8 * w3)) != 0) ++w3;
    std::string table;
    table.reserve(entries_.size() * size_t(1 + w2 + w3));
    auto put = [&](uint64_t v, int width) {
      for (int k = width - 1; k >= 0; --k) table += char((v >> (8 * k)) & 0xFF);
    };
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (i == 0) {
        put(0, 1), put(0, w2), put(0xFFFFFFFFFFFFFFFFull, w3);
        continue;
      }
      put(e.type, 1);
      put(e.offset, w2);
      put(e.index, w3);
    }
    std::string packedTable = packer_->Compress(table);
    begin(xrefObj);
    out += fmt::format(
        "<</Type /XRef /Size {} /W [1 {} {}] /Root {} 0 R /Info {} 0 R{} /Filter /FlateDecode "
        "/Length {}>>\nstream\n",
        entries_.size(), w2, w3, root, info, trailer, packedTable.size());
    out += packedTable;
    out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
  }

 private:
  // Type 1: at a byte offset of the file; type 2: the index-th object of
  // the object stream numbered `offset`.
  struct Entry {
    int type = 1;
    size_t offset = 0;
    size_t index = 0;
  };
  void begin(int n) {
    entries_[n] = {1, out.size(), 0};
    out += std::to_string(n);
    out += " 0 obj\n";
  }

  Deflater* packer_;
  std::vector<Entry> entries_;
  std::vector<int> packed_;
  std::string packedIndex_, packedBodies_;
};

// The CID font, its descriptor, glyph map and text map of a TrueType font
// drawn in Unicode: the font object's number.
Result<int> writeUnicodeFont(ObjectWriter& w, Deflater& zip, const TrueTypeFont& ttf,
                             const std::map<uint32_t, char32_t>& glyphs) {
  auto sub = ttf.MakeSubset(glyphs);
  if (!sub) return Fail(fmt::format("embed font: {}", sub.error().message));
  std::string name = SubsetTag(glyphs) + "+" + ttf.PostScriptName();
  int fontFile = w.Stream(fmt::format(" /Filter /FlateDecode /Length1 {}", sub->bytes.size()),
                          zip.Compress(sub->bytes));
  uint32_t maxGlyph = glyphs.empty() ? 0 : glyphs.rbegin()->first;
  std::string cidMap(size_t(maxGlyph + 1) * 2, '\0');
  for (const auto& [old, neu] : sub->glyph) {
    cidMap[old * 2] = char(neu >> 8);
    cidMap[old * 2 + 1] = char(neu & 0xFF);
  }
  int cidToGid = w.Stream(" /Filter /FlateDecode", zip.Compress(cidMap));
  const int* bb = ttf.BBox();
  int descriptor = w.Object(
      fmt::format("<</Type /FontDescriptor /FontName /{} /Flags 32 /FontBBox [{} {} {} {}] "
                  "/ItalicAngle {} /Ascent {} /Descent {} /CapHeight {} /StemV 80 /MissingWidth {} "
                  "/FontFile2 {} 0 R>>",
                  name, bb[0], bb[1], bb[2], bb[3], ttf.ItalicAngle(), ttf.Ascent(), ttf.Descent(),
                  ttf.CapHeight(), ttf.Advance(0), fontFile));
  std::string widths = "[";
  long runStart = -2, prev = -2;
  for (const auto& [g, cp] : glyphs) {
    if (long(g) != prev + 1) {
      if (runStart >= 0) widths += "]";
      widths += fmt::format(" {} [", g);
      runStart = g;
    } else {
      widths += ' ';
    }
    widths += std::to_string(ttf.Advance(g));
    prev = g;
  }
  if (runStart >= 0) widths += "]";
  widths += "]";
  int cidFont = w.Object(fmt::format(
      "<</Type /Font /Subtype /CIDFontType2 /BaseFont /{} /CIDSystemInfo <</Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor {} 0 R /DW {} /W {} "
      "/CIDToGIDMap {} 0 R>>",
      name, descriptor, ttf.Advance(0), widths, cidToGid));
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo "
      "<</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n/CMapName "
      "/Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> "
      "<FFFF>\nendcodespacerange\n";
  std::vector<std::pair<uint32_t, char32_t>> maps;
  for (const auto& [g, cp] : glyphs)
    if (g != 0) maps.emplace_back(g, cp);
  for (size_t i = 0; i < maps.size(); i += 100) {
    size_t n = std::min<size_t>(100, maps.size() - i);
    cmap += fmt::format("{} beginbfchar\n", n);
    for (size_t k = i; k < i + n; ++k)
      cmap += fmt::format("<{:04X}> <{}>\n", maps[k].first, utf16Hex(maps[k].second));
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
  int toUnicode = w.Stream(" /Filter /FlateDecode", zip.Compress(cmap));
  return w.Object(fmt::format(
      "<</Type /Font /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H /DescendantFonts "
      "[{} 0 R] /ToUnicode {} 0 R>>",
      name, cidFont, toUnicode));
}

// A core font as archival documents carry it: a single-byte TrueType font
// in WinAnsiEncoding, embedded as a subset of the free font drawn in its
// place, with the core font's widths in the dictionary and in the program.
Result<int> writeEmbeddedCoreFont(ObjectWriter& w, int coreIndex, const std::bitset<256>& codes) {
  const CoreFont& core = kCoreFonts[coreIndex];
  std::bitset<256> drawn = codes;
  if (drawn.none()) drawn.set(' ');
  std::shared_ptr<const FontSubset> sub = TRY(CoreFontSubset(coreIndex, drawn));
  std::shared_ptr<const TrueTypeFont> program = CoreFontProgram(coreIndex);
  int first = 0, last = 255;
  while (!drawn.test(size_t(first))) ++first;
  while (!drawn.test(size_t(last))) --last;
  int fontFile =
      w.Stream(fmt::format(" /Filter /FlateDecode /Length1 {}", sub->length), sub->compressed);
  const bool fixedPitch = core.widths['i'] == core.widths['W'];
  const bool italic = program->ItalicAngle() != 0;
  const int flags = 32 | (fixedPitch ? 1 : 0) | (italic ? 64 : 0);
  const int* bb = program->BBox();
  int descriptor = w.Object(fmt::format(
      "<</Type /FontDescriptor /FontName /{} /Flags {} /FontBBox [{} {} {} {}] /ItalicAngle {} "
      "/Ascent {} /Descent {} /CapHeight {} /StemV 80 /FontFile2 {} 0 R>>",
      sub->name, flags, bb[0], bb[1], bb[2], bb[3], program->ItalicAngle(), program->Ascent(),
      program->Descent(), program->CapHeight(), fontFile));
  std::string widths;
  for (int code = first; code <= last; ++code) {
    if (!widths.empty()) widths += ' ';
    widths += std::to_string(core.widths[code]);
  }
  return w.Object(
      fmt::format("<</Type /Font /Subtype /TrueType /BaseFont /{} /FirstChar {} /LastChar {} "
                  "/Widths [{}] /Encoding /WinAnsiEncoding /FontDescriptor {} 0 R>>",
                  sub->name, first, last, widths, descriptor));
}

// The moment a document is written, in the two forms it is stated in.
// SOURCE_DATE_EPOCH pins it, as reproducible builds do, so the same document
// gives the same bytes.
struct Moment {
  std::string pdf;  // D:20270104101500Z
  std::string xmp;  // 2027-01-04T10:15:00+00:00
};
Moment writtenAt() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"))
    if (auto fixed = text::ParseInt(epoch)) now = std::time_t(*fixed);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char pdf[32], xmp[40];
  std::strftime(pdf, sizeof pdf, "D:%Y%m%d%H%M%SZ", &tm);
  std::strftime(xmp, sizeof xmp, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return {pdf, xmp};
}

// A MIME type as a PDF name: text/xml is /text#2Fxml.
std::string mimeName(std::string_view mime) {
  std::string out = "/";
  for (char c : mime) {
    if (std::isalnum(uint8_t(c)) || c == '-' || c == '.' || c == '+' || c == '_')
      out += c;
    else
      out += fmt::format("#{:02X}", unsigned(uint8_t(c)));
  }
  return out;
}

// The attached files' /Filespec entries, for the catalogue's /AF and its
// embedded-files name tree.
std::vector<int> writeAttachments(ObjectWriter& w, Deflater& zip,
                                  const std::vector<Document::Attachment>& files,
                                  const Moment& at) {
  std::vector<int> fileEntries;
  for (const Document::Attachment& a : files) {
    int data = w.Stream(fmt::format(" /Type /EmbeddedFile /Subtype {} /Params <</ModDate ({}) "
                                    "/Size {}>> /Filter /FlateDecode",
                                    mimeName(a.mimeType), at.pdf, a.bytes.size()),
                        zip.Compress(a.bytes));
    std::string entry = "<</Type /Filespec /F ";
    entry += textString(a.name);
    entry += " /UF ";
    entry += textString(a.name);
    entry += fmt::format(" /EF <</F {0} 0 R /UF {0} 0 R>>", data);
    if (!a.description.empty()) entry += " /Desc " + textString(a.description);
    entry += " /AFRelationship /" + (a.relationship.empty() ? "Unspecified" : a.relationship);
    entry += ">>";
    fileEntries.push_back(w.Object(entry));
  }
  return fileEntries;
}

// A file identifier made from what the file shows, so that the same
// document written twice keeps its identifier.
std::string fileIdentifier(const std::vector<Page>& pages, std::string_view title,
                           std::string_view date) {
  std::hash<std::string_view> hash;
  uint64_t a = hash(title) ^ (hash(date) << 1), b = pages.size();
  for (const Page& p : pages) {
    a = a * 0x100000001B3ull ^ hash(p.content);
    b = b * 0x9E3779B97F4A7C15ull + hash(p.content) + p.content.size();
  }
  std::string id = fmt::format("<{:016X}{:016X}>", a, b);
  return fmt::format(" /ID [{0} {0}]", id);
}

// What the catalogue of an archival document adds: the output intent with
// its sRGB profile and the metadata packet.
struct Described {
  std::string_view title, creator;
  const Moment& at;
};
std::string archivalCatalogEntries(ObjectWriter& w, const Described& doc,
                                   const std::optional<xmp::FacturX>& facturx) {
  static const std::string profile = Deflater().Compress(embeddedColourProfile()[0].data, 12);
  int icc = w.Stream(" /N 3 /Filter /FlateDecode", profile);
  int intent = w.Object(fmt::format(
      "<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) "
      "/RegistryName (http://www.color.org) /Info (sRGB IEC61966-2.1) /DestOutputProfile {} 0 R>>",
      icc));
  xmp::PdfaXmp meta;
  meta.title = std::string(doc.title);
  meta.creatorTool = std::string(doc.creator);
  meta.producer = kProducer;
  meta.createDate = meta.modifyDate = doc.at.xmp;
  meta.facturx = facturx;
  // Uncompressed, so that a reader that knows no PDF still finds it.
  int metadata = w.Stream(" /Type /Metadata /Subtype /XML", xmp::Packet(meta));
  return fmt::format(" /Metadata {} 0 R /OutputIntents [{} 0 R]", metadata, intent);
}

// The attached files in the catalogue: associated with the document (/AF)
// and listed among its embedded files, a name tree with its keys in order.
std::string attachmentEntries(const std::vector<Document::Attachment>& files,
                              const std::vector<int>& fileEntries) {
  if (fileEntries.empty()) return {};
  std::vector<std::pair<std::string, int>> named;
  for (size_t i = 0; i < fileEntries.size(); ++i) named.emplace_back(files[i].name, fileEntries[i]);
  std::sort(named.begin(), named.end());
  std::string entries = " /AF [";
  for (size_t i = 0; i < fileEntries.size(); ++i)
    entries += fmt::format("{}{} 0 R", i ? " " : "", fileEntries[i]);
  entries += "] /Names <</EmbeddedFiles <</Names [";
  for (size_t i = 0; i < named.size(); ++i)
    entries +=
        fmt::format("{}{} {} 0 R", i ? " " : "", textString(named[i].first), named[i].second);
  entries += "]>>>>";
  return entries;
}

}  // namespace

Result<std::string> Document::Output() {
  State& s = *s_;
  if (Failed()) return Fail(s.error);
  if (s.closed) return Fail("the document is already written");
  if (s.pages.empty()) AddPage();
  runFooter();
  endText();
  if (Failed()) return Fail(s.error);
  s.closed = true;

  const std::string nb = std::to_string(s.pages.size());
  // Texts that hold the alias, now that the count is known.
  for (Page& p : s.pages) {
    std::string& c = p.content;
    if (!s.deferred.empty() && c.find('\x01') != std::string::npos) {
      std::string outc;
      outc.reserve(c.size() + 64);
      size_t pos = 0;
      while (true) {
        size_t a = c.find('\x01', pos);
        if (a == std::string::npos) break;
        size_t b = c.find('\x01', a + 1);
        outc.append(c, pos, a - pos);
        const Deferred& d = s.deferred[std::stoul(c.substr(a + 1, b - a - 1))];
        std::string text = d.text;
        for (size_t at = text.find(s.alias); at != std::string::npos;
             at = text.find(s.alias, at + nb.size()))
          text.replace(at, s.alias.size(), nb);
        int saved = s.current;
        double savedSize = s.sizePt;
        s.current = d.font;
        s.sizePt = d.sizePt;
        double sw = GetStringWidth(text);
        double dx = d.align == 'R'   ? d.cellW - s.cMargin - sw
                    : d.align == 'C' ? (d.cellW - sw) / 2
                                     : s.cMargin;
        emitText(outc, d.cellX + dx, d.baseline, text, true);
        s.current = saved;
        s.sizePt = savedSize;
        pos = b + 1;
      }
      outc.append(c, pos, std::string::npos);
      c = std::move(outc);
    }
  }

  ObjectWriter w(s.compress ? &s.zip() : nullptr, s.archival ? "1.7" : s.compress ? "1.5" : "1.4");
  const int catalog = w.Reserve();
  const int pagesRoot = w.Reserve();
  const int resources = w.Reserve();
  const Moment at = writtenAt();
  // Attached files come before the pages: a reader that looks for
  // factur-x.xml object by object, and stumbles on an annotation's flags,
  // finds it first.
  std::vector<int> fileEntries = writeAttachments(w, s.zip(), s.attachments, at);

  std::vector<int> kids;
  for (Page& p : s.pages) {
    std::vector<int> annots;
    for (const Annot& a : p.annots) {
      std::string body = "<</Type /Annot /Subtype /Link /Rect [";
      num(body, a.x);
      body += ' ';
      num(body, a.y);
      body += ' ';
      num(body, a.x + a.w);
      body += ' ';
      num(body, a.y + a.h);
      // Archival readers want every annotation printable (/F 4).
      body += s.archival ? "] /F 4 /Border [0 0 0] /A <</S /URI /URI ("
                         : "] /Border [0 0 0] /A <</S /URI /URI (";
      escapeLiteral(body, a.url);
      body += ")>>>>";
      annots.push_back(w.Object(body));
    }
    int content = s.compress ? w.Stream(" /Filter /FlateDecode", s.zip().Compress(p.content))
                             : w.Stream("", p.content);
    std::string page = fmt::format(
        "<</Type /Page /Parent {} 0 R /Resources {} 0 R /MediaBox [0 0 {} {}] /Contents {} 0 R",
        pagesRoot, resources, kPageWPt, kPageHPt, content);
    if (!annots.empty()) {
      page += " /Annots [";
      for (size_t i = 0; i < annots.size(); ++i)
        page += fmt::format("{}{} 0 R", i ? " " : "", annots[i]);
      page += "]";
    }
    page += ">>";
    kids.push_back(w.Object(page));
  }

  std::string fontRes, imageRes;
  for (auto& fp : s.fonts) {
    Font& f = *fp;
    if (!f.used) continue;
    int obj = 0;
    if (f.core >= 0 && s.archival) {
      obj = TRY(writeEmbeddedCoreFont(w, f.core, f.codes));
    } else if (f.core >= 0) {
      obj =
          w.Object(fmt::format("<</Type /Font /Subtype /Type1 /BaseFont /{} /Encoding "
                               "/WinAnsiEncoding>>",
                               kCoreFonts[f.core].baseName));
    } else {
      obj = TRY(writeUnicodeFont(w, s.zip(), *f.ttf, f.glyphs));
    }
    fontRes += fmt::format(" /F{} {} 0 R", f.number, obj);
  }
  for (auto& ip : s.images) {
    ImageSlot& im = *ip;
    if (!im.used) continue;
    const ImageData& d = *im.data;
    std::string smaskRef;
    if (!d.smask.empty()) {
      int sm = w.Stream(fmt::format(" /Type /XObject /Subtype /Image /Width {} /Height {} "
                                    "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
                                    "/FlateDecode",
                                    d.width, d.height),
                        d.smask);
      smaskRef = fmt::format(" /SMask {} 0 R", sm);
    }
    std::string dict = fmt::format(
        " /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace {} "
        "/BitsPerComponent {} /Filter {}",
        d.width, d.height, d.colorSpace, d.bitsPerComponent, d.filter);
    if (!d.decodeParms.empty()) dict += " /DecodeParms " + d.decodeParms;
    if (!d.decode.empty()) dict += " /Decode " + d.decode;
    if (!d.colorKeyMask.empty()) dict += " /Mask " + d.colorKeyMask;
    dict += smaskRef;
    int obj = w.Stream(dict, d.data);
    imageRes += fmt::format(" /I{} {} 0 R", im.number, obj);
  }

  std::string res = "<<";
  if (!fontRes.empty()) res += "/Font <<" + fontRes + ">>";
  if (!imageRes.empty()) res += " /XObject <<" + imageRes + ">>";
  res += ">>";
  w.Define(resources, res);

  std::string kidRefs;
  for (size_t i = 0; i < kids.size(); ++i)
    kidRefs += fmt::format("{}{} 0 R", i ? " " : "", kids[i]);
  w.Define(pagesRoot, fmt::format("<</Type /Pages /Kids [{}] /Count {}>>", kidRefs, kids.size()));

  std::string root = fmt::format("<</Type /Catalog /Pages {} 0 R", pagesRoot);
  if (s.archival) root += archivalCatalogEntries(w, {s.title, s.creator, at}, s.facturx);
  root += attachmentEntries(s.attachments, fileEntries);
  root += ">>";
  w.Define(catalog, root);

  std::string info = "<</Producer (" + std::string(kProducer) + ")";
  if (!s.title.empty()) info += " /Title " + textString(s.title);
  if (!s.creator.empty()) info += " /Creator " + textString(s.creator);
  info += fmt::format(" /CreationDate ({})", at.pdf);
  if (s.archival) info += fmt::format(" /ModDate ({})", at.pdf);
  info += ">>";
  int infoObj = w.Object(info);

  w.Finish(catalog, infoObj, s.archival ? fileIdentifier(s.pages, s.title, at.pdf) : "");
  return std::move(w.out);
}

}  // namespace ledgora::pdf
