// A second reader of a hybrid Factur-X PDF: factur-x-kit opens the file,
// finds its factur-x.xml and parses it; this prints what it understood.
//
//   node read_hybrid.mjs FILE.pdf
//
// Prints one JSON object: the profile the reader detected and the invoice's
// figures as it parsed them. The reader holds amounts as JavaScript numbers;
// they are printed as text (the number's shortest decimal form) so that
// nothing downstream reads them as binary fractions again. A figure the
// reader did not find prints as null. Exits 1, with the reason on stderr,
// when the file holds no Factur-X the reader can read.
//
// factur-x-kit finds factur-x.xml by looking at every dictionary's /F as a
// string, and stops with an error at the first whose /F is not one, such as
// a link annotation's flags (which PDF/A requires). When its own search
// fails, the XML is taken where a PDF reader looks for it, the catalog's
// /EmbeddedFiles name tree, and handed to its XML parser; "pdfSearch" then
// says why, so the check can tell the two apart.
import fs from "node:fs";

// The reader names profiles by their guideline URN; the Factur-X XMP names
// the same profiles with these words.
const CONFORMANCE_LEVELS = {
  "urn:factur-x.eu:1p0:minimum": "MINIMUM",
  "urn:factur-x.eu:1p0:basicwl": "BASIC WL",
  "urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic": "BASIC",
  "urn:cen.eu:en16931:2017": "EN 16931",
  "urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended": "EXTENDED",
};

function fail(message) {
  process.stderr.write(`read_hybrid: ${message}\n`);
  process.exit(1);
}

async function loadReader() {
  try {
    return { ...(await import("factur-x-kit")), pdfLib: await import("pdf-lib") };
  } catch (error) {
    fail(
      `factur-x-kit is not installed (${error.code || error.message}); ` +
        "run scripts/setup.sh --tests, or npm ci in tests/pdf/facturx/reader",
    );
  }
}

function amount(value) {
  return typeof value === "number" && Number.isFinite(value) ? String(value) : null;
}

function text(value) {
  return typeof value === "string" ? value : null;
}

function isoDate(date) {
  if (!date || ![date.year, date.month, date.day].every(Number.isInteger)) return null;
  const pad = (n, width) => String(n).padStart(width, "0");
  return `${pad(date.year, 4)}-${pad(date.month, 2)}-${pad(date.day, 2)}`;
}

// BT-110 is the tax total in the invoice's own currency; a second entry,
// when there is one, is in the tax currency.
function taxTotal(totals, currency) {
  if (!Array.isArray(totals.taxTotal)) return null;
  const own = totals.taxTotal.find((t) => t.currency === currency);
  return own ? amount(own.amount) : null;
}

function figures(invoice) {
  const document = invoice.document || {};
  const totals = invoice.totals || {};
  const lines = Array.isArray(invoice.invoiceLines) ? invoice.invoiceLines : null;
  const breakdown = Array.isArray(totals.taxBreakdown) ? totals.taxBreakdown : null;
  return {
    profile: text(invoice.profile),
    conformanceLevel: CONFORMANCE_LEVELS[invoice.profile] ?? null,
    number: text(document.id),
    issueDate: isoDate(document.dateOfIssue),
    currency: text(document.currency),
    sellerName: text(invoice.seller?.name),
    buyerName: text(invoice.buyer?.name),
    lineCount: lines ? lines.length : null,
    lineNets: lines ? lines.map((l) => amount(l.settlement?.lineTotals?.netTotal)) : null,
    lineTotal: amount(totals.sumWithoutAllowancesAndCharges),
    taxBasisTotal: amount(totals.netTotal),
    taxTotal: taxTotal(totals, document.currency),
    grandTotal: amount(totals.grossTotal),
    dueAmount: amount(totals.openAmount),
    vatBreakdown: breakdown
      ? breakdown.map((t) => ({
          category: text(t.categoryCode),
          rate: amount(t.rateApplicablePercent),
          basis: amount(t.basisAmount),
          tax: amount(t.calculatedAmount),
        }))
      : null,
  };
}

function nameTreeEntries(pdfLib, node, seen = new Set()) {
  const { PDFArray, PDFDict, PDFHexString, PDFName, PDFString } = pdfLib;
  if (!(node instanceof PDFDict) || seen.has(node)) return [];
  seen.add(node);
  const out = [];
  const names = node.lookup(PDFName.of("Names"));
  if (names instanceof PDFArray) {
    for (let i = 0; i + 1 < names.size(); i += 2) {
      const key = names.lookup(i);
      if (key instanceof PDFString || key instanceof PDFHexString) out.push([key.decodeText(), names.lookup(i + 1)]);
    }
  }
  const kids = node.lookup(PDFName.of("Kids"));
  if (kids instanceof PDFArray) {
    for (let i = 0; i < kids.size(); i++) out.push(...nameTreeEntries(pdfLib, kids.lookup(i), seen));
  }
  return out;
}

// factur-x.xml from the /EmbeddedFiles name tree, or null.
async function xmlFromNameTree(pdfLib, bytes) {
  const { PDFDict, PDFDocument, PDFName, PDFStream, decodePDFRawStream } = pdfLib;
  const pdf = await PDFDocument.load(bytes, { updateMetadata: false });
  const names = pdf.catalog.lookup(PDFName.of("Names"));
  const tree = names instanceof PDFDict ? names.lookup(PDFName.of("EmbeddedFiles")) : undefined;
  const fileEntry = nameTreeEntries(pdfLib, tree).find(([key]) => key === "factur-x.xml")?.[1];
  const ef = fileEntry instanceof PDFDict ? fileEntry.lookup(PDFName.of("EF")) : undefined;
  const stream = ef instanceof PDFDict ? ef.lookup(PDFName.of("F")) : undefined;
  return stream instanceof PDFStream ? Buffer.from(decodePDFRawStream(stream).decode()) : null;
}

// The reader's own way first; the name tree only when its search breaks.
async function open({ FacturX, pdfLib }, bytes, file) {
  try {
    return { invoice: await FacturX.fromPDF(bytes), pdfSearch: null };
  } catch (searchError) {
    let xml = null;
    try {
      xml = await xmlFromNameTree(pdfLib, bytes);
    } catch {
      // the reader's own error says more
    }
    if (!xml) fail(`${file} holds no readable Factur-X: ${searchError.message}`);
    try {
      return { invoice: await FacturX.fromXML(xml), pdfSearch: searchError.message };
    } catch (error) {
      fail(`${file} holds no readable Factur-X: ${error.message}`);
    }
  }
}

async function main() {
  const file = process.argv[2];
  if (!file || process.argv.length > 3) fail("usage: node read_hybrid.mjs FILE.pdf");
  let bytes;
  try {
    bytes = new Uint8Array(fs.readFileSync(file));
  } catch (error) {
    fail(`cannot read ${file}: ${error.message}`);
  }
  const { invoice, pdfSearch } = await open(await loadReader(), bytes, file);
  process.stdout.write(JSON.stringify({ ...figures(invoice.object), pdfSearch }) + "\n");
}

main().catch((error) => fail(error.stack || String(error)));
