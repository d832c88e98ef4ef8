// The peer of bench_einvoice's hybrid case: @e-invoice-eu/core making a
// Factur-X EN 16931 PDF of the invoice that bench/einvoice_xml.py describes.
//
//   node write_facturx.js INVOICE.json INVOICE.pdf OUT_DIR SECONDS
//
// The library cannot draw an invoice from its data: without a spreadsheet
// for LibreOffice it must be handed the PDF to carry the XML, so it gets the
// one our program draws for the same invoice (INVOICE.pdf). It then writes
// the CII, attaches it as factur-x.xml and makes the PDF/A-3 (XMP, output
// intent, trailer ID). The description is mapped to its input once, as in
// write_xml.js; what is timed, in this one process after warm-up, is the
// same two ways: "generate" (its API) and "compiledOnce" (its steps with the
// schema compiled once). Prints one JSON object: the library's name and
// version and per way the wall-clock and processor microseconds per document
// and the bytes of the last one, which is written to OUT_DIR as
// peer-WAY-facturx.pdf.
"use strict";

const fs = require("fs");
const path = require("path");
const { InvoiceService } = require("@e-invoice-eu/core");
const { peerInvoice, compiledOnceWriter, measure, quiet, corePackage } = require("./write_xml");

const FORMAT = "Factur-X-EN16931";
// Fewer than the XML's: one document takes tens of milliseconds.
const WARM_UP = 10;

async function main() {
  const [descriptionPath, pdfPath, outDir, seconds] = process.argv.slice(2);
  if (!outDir) throw new Error("usage: node write_facturx.js INVOICE.json INVOICE.pdf OUT_DIR SECONDS");
  const input = peerInvoice(JSON.parse(fs.readFileSync(descriptionPath, "utf8")));
  const frozen = JSON.stringify(input);
  const options = {
    format: FORMAT,
    lang: "de-de",
    noWarnings: true,
    pdf: {
      buffer: new Uint8Array(fs.readFileSync(pdfPath)),
      filename: path.basename(pdfPath),
      mimetype: "application/pdf",
    },
  };
  const service = new InvoiceService(quiet);
  const report = { name: corePackage.name, version: corePackage.version, format: FORMAT };
  for (const way of ["generate", "compiledOnce"]) {
    const write = way === "generate" ? (i, o) => service.generate(i, o) : compiledOnceWriter(FORMAT);
    const { result, xml: pdf } = await measure(write, input, options, Number(seconds || 1), WARM_UP);
    fs.writeFileSync(path.join(outDir, `peer-${way}-facturx.pdf`), pdf);
    report[way] = { ...result, bytes: pdf.length };
  }
  if (JSON.stringify(input) !== frozen) throw new Error("generate changed its input");
  process.stdout.write(JSON.stringify(report) + "\n");
}

main().catch((error) => {
  process.stderr.write(`write_facturx.js: ${error.stack || error}\n`);
  process.exit(1);
});
