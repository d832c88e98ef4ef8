// The peer of bench_einvoice: @e-invoice-eu/core writing the invoice that
// bench/einvoice_xml.py describes, as XRechnung CII and XRechnung UBL.
//
//   node write_xml.js INVOICE.json OUT_DIR SECONDS
//
// The description is mapped once to the library's own input, an invoice in
// UBL's shape as JSON; what is timed is writing it, in this one process,
// after warm-up, two ways:
// - "generate": InvoiceService.generate, the library's API, which compiles
//   its JSON schema (ajv) again on every call;
// - "compiledOnce": generate's own steps (copy, validate, patch, fill in
//   defaults, write) with each format's compiled schema kept, the peer's
//   best case.
// Prints one JSON object: the library's name and version and per way and
// case the wall-clock and processor microseconds per invoice. The last file
// of each case is written to OUT_DIR.
"use strict";

const fs = require("fs");
const path = require("path");
const Ajv2019 = require("ajv/dist/2019").default;
const { FormatFactoryService, InvoiceService, invoiceSchema } = require("@e-invoice-eu/core");
const corePackage = require("@e-invoice-eu/core/package.json");

const FORMATS = { cii: "XRECHNUNG-CII", ubl: "XRECHNUNG-UBL" };
const WARM_UP = 50;

// The library names an attribute "element@attribute", beside the element.
function money(key, value, currency) {
  return { [key]: value, [key + "@currencyID"]: currency };
}

function address(a) {
  const out = {};
  if (a.street) out["cbc:StreetName"] = a.street;
  if (a.line2) out["cbc:AdditionalStreetName"] = a.line2;
  if (a.city) out["cbc:CityName"] = a.city;
  if (a.postcode) out["cbc:PostalZone"] = a.postcode;
  if (a.subdivision) out["cbc:CountrySubentity"] = a.subdivision;
  out["cac:Country"] = { "cbc:IdentificationCode": a.country };
  return out;
}

function contact(c) {
  const out = {};
  if (c.name) out["cbc:Name"] = c.name;
  if (c.phone) out["cbc:Telephone"] = c.phone;
  if (c.email) out["cbc:ElectronicMail"] = c.email;
  return out;
}

function party(p, isSeller) {
  const vat = { "cbc:CompanyID": p.vatId, "cac:TaxScheme": { "cbc:ID": "VAT" } };
  const schemes = [vat];
  if (p.taxRegistration) {
    schemes.push({ "cbc:CompanyID": p.taxRegistration, "cac:TaxScheme": { "cbc:ID": "FC" } });
  }
  return {
    "cbc:EndpointID": p.endpoint.id,
    "cbc:EndpointID@schemeID": p.endpoint.scheme,
    "cac:PostalAddress": address(p.address),
    "cac:PartyTaxScheme": isSeller ? schemes : vat,
    "cac:PartyLegalEntity": { "cbc:RegistrationName": p.name },
    "cac:Contact": contact(p.contact),
  };
}

// A discount is a price allowance: the gross price less the discount is
// the net price, and quantity × net price rounds to the stored line net.
function line(l, currency) {
  const price = money("cbc:PriceAmount", l.netPrice, currency);
  if (l.discountPercent !== "0") {
    price["cac:AllowanceCharge"] = {
      "cbc:ChargeIndicator": "false",
      ...money("cbc:Amount", l.priceDiscount, currency),
      ...money("cbc:BaseAmount", l.unitPrice, currency),
    };
  }
  return {
    "cbc:ID": l.id,
    "cbc:InvoicedQuantity": l.quantity,
    "cbc:InvoicedQuantity@unitCode": l.unitCode,
    ...money("cbc:LineExtensionAmount", l.netAmount, currency),
    "cac:Item": {
      "cbc:Name": l.name,
      "cac:ClassifiedTaxCategory": {
        "cbc:ID": l.category,
        "cbc:Percent": l.ratePercent,
        "cac:TaxScheme": { "cbc:ID": "VAT" },
      },
    },
    "cac:Price": price,
  };
}

function taxSubtotal(t, currency) {
  const category = {
    "cbc:ID": t.category,
    "cbc:Percent": t.ratePercent,
  };
  if (t.exemptionCode) category["cbc:TaxExemptionReasonCode"] = t.exemptionCode;
  if (t.exemptionReason) category["cbc:TaxExemptionReason"] = t.exemptionReason;
  category["cac:TaxScheme"] = { "cbc:ID": "VAT" };
  return {
    ...money("cbc:TaxableAmount", t.taxable, currency),
    ...money("cbc:TaxAmount", t.tax, currency),
    "cac:TaxCategory": category,
  };
}

function peerInvoice(d) {
  const c = d.currency;
  const payment = {
    "cbc:PaymentMeansCode": d.payment.code,
    "cbc:PaymentID": d.payment.remittance,
    "cac:PayeeFinancialAccount": {
      "cbc:ID": d.payment.iban,
      "cbc:Name": d.payment.accountHolder,
      "cac:FinancialInstitutionBranch": { "cbc:ID": d.payment.bic },
    },
  };
  return {
    "ubl:Invoice": {
      "cbc:ID": d.number,
      "cbc:IssueDate": d.issueDate,
      "cbc:DueDate": d.dueDate,
      "cbc:InvoiceTypeCode": "380",
      "cbc:Note": d.notes,
      "cbc:DocumentCurrencyCode": c,
      "cbc:BuyerReference": d.buyerReference,
      "cac:OrderReference": { "cbc:ID": d.orderReference },
      "cac:AccountingSupplierParty": { "cac:Party": party(d.seller, true) },
      "cac:AccountingCustomerParty": { "cac:Party": party(d.buyer, false) },
      "cac:Delivery": { "cbc:ActualDeliveryDate": d.deliveryDate },
      "cac:PaymentMeans": [payment],
      "cac:PaymentTerms": { "cbc:Note": d.paymentTerms },
      "cac:TaxTotal": [
        {
          ...money("cbc:TaxAmount", d.taxTotal, c),
          "cac:TaxSubtotal": d.taxes.map((t) => taxSubtotal(t, c)),
        },
      ],
      "cac:LegalMonetaryTotal": {
        ...money("cbc:LineExtensionAmount", d.lineTotal, c),
        ...money("cbc:TaxExclusiveAmount", d.lineTotal, c),
        ...money("cbc:TaxInclusiveAmount", d.grandTotal, c),
        ...money("cbc:PrepaidAmount", d.paid, c),
        ...money("cbc:PayableAmount", d.due, c),
      },
      "cac:InvoiceLine": d.lines.map((l) => line(l, c)),
    },
  };
}

const quiet = { log() {}, warn() {}, error() {} };

// InvoiceService.generate as the library writes it, less compiling the
// schema per call.
function compiledOnceWriter(format) {
  const factory = new FormatFactoryService();
  const schema = structuredClone(invoiceSchema);
  factory.createFormatService(format, quiet).patchSchema(schema);
  const validate = new Ajv2019({ strict: true, allErrors: true, useDefaults: true }).compile(schema);
  return (input, options) => {
    const invoice = structuredClone(input);
    const formatter = factory.createFormatService(options.format, quiet);
    if (!validate(invoice)) throw new Error(JSON.stringify(validate.errors));
    formatter.patchInvoice(invoice);
    formatter.fillInvoiceDefaults(invoice);
    return formatter.generate(invoice, options);
  };
}

async function measure(write, input, options, seconds, warmUp = WARM_UP) {
  let xml;
  for (let i = 0; i < warmUp; i++) xml = await write(input, options);
  let count = 0;
  const cpu = process.cpuUsage();
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < seconds * 1e9 || count < 20) {
    xml = await write(input, options);
    count++;
    elapsed = Number(process.hrtime.bigint() - start);
  }
  const used = process.cpuUsage(cpu);
  return {
    result: {
      microseconds: elapsed / 1e3 / count,
      cpuMicroseconds: (used.user + used.system) / count,
      iterations: count,
    },
    xml,
  };
}

async function main() {
  const [descriptionPath, outDir, seconds] = process.argv.slice(2);
  if (!outDir) throw new Error("usage: node write_xml.js INVOICE.json OUT_DIR SECONDS");
  const description = JSON.parse(fs.readFileSync(descriptionPath, "utf8"));
  const input = peerInvoice(description);
  const frozen = JSON.stringify(input);
  const service = new InvoiceService(quiet);
  const report = { name: corePackage.name, version: corePackage.version };
  for (const way of ["generate", "compiledOnce"]) {
    report[way] = {};
    for (const [name, format] of Object.entries(FORMATS)) {
      const write = way === "generate" ? (i, o) => service.generate(i, o) : compiledOnceWriter(format);
      const options = { format, lang: "de-de", noWarnings: true };
      const { result, xml } = await measure(write, input, options, Number(seconds || 1));
      fs.writeFileSync(path.join(outDir, `peer-${way}-${name}.xml`), xml);
      report[way][name] = result;
    }
  }
  // The same input is handed to every call; it must not have been changed.
  if (JSON.stringify(input) !== frozen) throw new Error("generate changed its input");
  process.stdout.write(JSON.stringify(report) + "\n");
}

// write_facturx.js reuses the mapping and the timing.
module.exports = { peerInvoice, compiledOnceWriter, measure, quiet, corePackage };

if (require.main === module) {
  main().catch((error) => {
    process.stderr.write(`write_xml.js: ${error.stack || error}\n`);
    process.exit(1);
  });
}
