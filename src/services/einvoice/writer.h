#pragma once
// E-invoice files from a Document: CII D16B for Factur-X and XRechnung
// (CII), UBL 2.1 Invoice for XRechnung (UBL) and Peppol. Every figure is
// the Document's own; nothing is recomputed here.
#include <string>

#include "einvoice/document.h"

namespace ledgora::einvoice {

// UTF-8 XML text in the syntax the document's format uses.
std::string WriteXml(const Document& doc);
std::string WriteCii(const Document& doc);
std::string WriteUbl(const Document& doc);

}  // namespace ledgora::einvoice
