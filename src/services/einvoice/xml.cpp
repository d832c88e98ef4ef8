/*
 * Builds XML text by appending to one string. Open and Close keep a stack of element names, which
 * gives both the indentation and the closing tags; Leaf writes a whole element on one line. Text
 * and attribute values are escaped, but element and attribute names go out as given, so callers
 * must pass valid ones.
 */
#include "einvoice/xml.h"

#include "base/text.h"

namespace ledgora::einvoice {

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // A stray byte would make the whole file unreadable; it reads as the
    // replacement mark.
    const char32_t cp = text::NextCodePoint(text, i);
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // Parsers turn a raw carriage return into a line feed, and raw breaks or tabs in attributes
      // into spaces; character references survive both.
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        // XML 1.0 forbids these characters even as references, so they are dropped.
        if (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF) text::AppendUtf8(out, cp);
    }
  }
  return out;
}

XmlWriter::XmlWriter() {
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

void XmlWriter::start(std::string_view name, Attributes attributes) {
  out_.append(open_.size() * 2, ' ');
  out_ += '<';
  out_ += name;
  for (const auto& [key, value] : attributes) {
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    out_ += EscapeXml(value);
    out_ += '"';
  }
  out_ += '>';
}

void XmlWriter::Open(std::string_view name, Attributes attributes) {
  start(name, attributes);
  out_ += '\n';
  open_.emplace_back(name);
}

void XmlWriter::Close() {
  if (open_.empty()) return;
  out_.append((open_.size() - 1) * 2, ' ');
  out_ += "</" + open_.back() + ">\n";
  open_.pop_back();
}

void XmlWriter::Leaf(std::string_view name, std::string_view text, Attributes attributes) {
  start(name, attributes);
  out_ += EscapeXml(text);
  out_ += "</";
  out_ += name;
  out_ += ">\n";
}

void XmlWriter::LeafIfAny(std::string_view name, std::string_view text, Attributes attributes) {
  if (!text.empty()) Leaf(name, text, attributes);
}

std::string XmlWriter::Finish() {
  while (!open_.empty()) Close();
  // The text is moved out, so Finish ends the writer's use.
  return std::move(out_);
}

}  // namespace ledgora::einvoice
