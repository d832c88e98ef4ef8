#include "einvoice/xml.h"

#include "base/text.h"

namespace ledgora::einvoice {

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
  return std::move(out_);
}

}  // namespace ledgora::einvoice
