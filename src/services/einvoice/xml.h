#pragma once
// The few things an e-invoice writer needs from XML: escaped text, nested
// elements, attributes, two-space indentation. No library writes these
// shapes for us, and the output is small.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"

namespace ledgora::einvoice {

using text::EscapeXml;

class XmlWriter {
 public:
  using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  XmlWriter();
  void Open(std::string_view name, Attributes attributes = {});
  void Close();
  void Leaf(std::string_view name, std::string_view text, Attributes attributes = {});
  // Leaves an element with no text out, as optional values are.
  void LeafIfAny(std::string_view name, std::string_view text, Attributes attributes = {});
  // Closes whatever is still open and hands the text over.
  std::string Finish();

 private:
  void start(std::string_view name, Attributes attributes);

  std::string out_;
  std::vector<std::string> open_;
};

}  // namespace ledgora::einvoice
