"""E-invoices as the shipped program makes them: books filled in through
`ledgora call`, each invoice exported in every format on the command line,
and every file judged by the official schemas and our own rule checker."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SHARED = os.path.join(os.path.dirname(SOURCE), "shared", "einvoice")
RULES = os.path.join(SOURCE, "tests", "einvoice", "rules", "einvoice_rules.py")
FORMATS = ["facturx", "xrechnung-cii", "xrechnung-ubl", "peppol"]
PROGRAM = None


def call(data_dir, path, *args, ok=True):
    done = subprocess.run([PROGRAM, "--data-dir", data_dir, "call", path, *args],
                          capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
    if ok and done.returncode != 0:
        raise AssertionError("%s failed: %s" % (path, done.stderr))
    return done


def answer(data_dir, path, *args):
    return json.loads(call(data_dir, path, *[json.dumps(a) for a in args]).stdout)


def fill_business(data_dir):
    company = answer(data_dir, "settings.Service.GetCompany")
    company.update(name="Nordlicht Design GmbH", email="rechnung@nordlicht.example",
                   phone="+49 40 1234567", taxId="22/815/08154", addressStreet="Hafenstraße 12",
                   addressPostcode="20457", addressCity="Hamburg", addressCountry="de",
                   vatId="DE 123 456 789", bankIban="DE89 3704 0044 0532 0130 00",
                   bankBic="COBADEFFXXX")
    call(data_dir, "settings.Service.SaveCompany", json.dumps(company))
    einvoice = answer(data_dir, "settings.Service.GetEinvoice")
    einvoice.update(endpointScheme="9930", endpointId="DE123456789")
    call(data_dir, "settings.Service.SaveEinvoice", json.dumps(einvoice))
    regional = answer(data_dir, "settings.Service.GetRegional")
    regional.update(defaultCurrency="EUR")
    call(data_dir, "settings.Service.SaveRegional", json.dumps(regional))


def line(description, quantity, price, rate, category="", discount="", unit=""):
    return {"description": description, "quantity": quantity, "unitPrice": price,
            "discountPercent": discount, "taxLabel": "", "taxRatePercent": rate,
            "unitCode": unit, "vatCategory": category}


def invoice(data_dir, customer_id, lines, **more):
    fields = {"customerId": customer_id, "issueDate": "2027-01-04", "dueDate": "2027-01-18",
              "currencyCode": "EUR", "status": "sent", "lines": lines}
    fields.update(more)
    return answer(data_dir, "invoices.Service.Create", fields)["invoice"]["id"]


class ExportOnTheCommandLine(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.data_dir = os.path.join(self.tmp.name, "books")

    def tearDown(self):
        self.tmp.cleanup()

    def customer(self, **fields):
        base = {"name": "Stadt Kiel", "email": "einkauf@kiel.example", "addressStreet": "Markt 1",
                "addressPostcode": "24103", "addressCity": "Kiel", "addressCountry": "DE",
                "buyerReference": "04011000-12345-03", "endpointScheme": "9930",
                "endpointId": "DE987654321", "vatId": "DE987654321"}
        base.update(fields)
        return answer(self.data_dir, "customers.Service.Create", base)["id"]

    def test_a_user_who_filled_nothing_in_is_told_everything_and_gets_no_file(self):
        customer = answer(self.data_dir, "customers.Service.Create", {"name": "Somebody"})["id"]
        inv = invoice(self.data_dir, customer, [line("Work", "1", "100", "19")])
        problems = answer(self.data_dir, "einvoice.Service.Check", inv, "xrechnung-cii")["problems"]
        messages = [p["message"] for p in problems]
        self.assertIn("The customer has no country. Add it in the customer's details.", messages)
        self.assertIn("The business has no VAT ID. Add it in Settings → Business.", messages)
        self.assertGreaterEqual(len(messages), 8, messages)
        refused = call(self.data_dir, "einvoice.Service.Export", json.dumps([inv, "xrechnung-cii"]),
                       ok=False)
        self.assertNotEqual(refused.returncode, 0)
        self.assertEqual(refused.stdout, "")
        self.assertIn("This invoice is not ready to send as XRechnung (CII)", refused.stderr)

    def test_every_format_of_every_invoice_passes_the_schemas_and_the_rules(self):
        if not os.path.isdir(os.path.join(SHARED, "xsd")):
            self.skipTest("the official e-invoice schemas are not there (%s)" % SHARED)
        fill_business(self.data_dir)
        public_body = self.customer()
        eu_business = self.customer(name="Atelier Lumière SARL", addressCountry="FR",
                                    addressCity="Lyon", addressPostcode="69001",
                                    vatId="FR40303265045", buyerReference="PO-REF-7",
                                    endpointScheme="0009", endpointId="30326504500019")
        invoices = {
            "public body, three rates and a credit line": invoice(self.data_dir, public_body, [
                line("Konzept", "12.5", "85", "19", discount="10", unit="HUR"),
                line("Druck", "3", "19.99", "7"),
                line("Bücher", "2", "12.35", "0", "Z"),
                line("Gutschrift", "-1", "40", "19")]),
            "reverse charge": invoice(self.data_dir, eu_business, [
                line("Beratung", "8", "120", "0", "AE", unit="HUR")],
                deliveryDate="2026-12-18"),
            "exempt line with its reason": invoice(self.data_dir, public_body, [
                line("Seminar", "1", "900", "0", "E"), line("Material", "1", "60", "19")],
                vatExemptions=[{"category": "E", "reasonCode": "VATEX-EU-132-1I",
                                "reasonText": "Exempt: school education"}]),
            "half-cent rounding": invoice(self.data_dir, public_body,
                                          [line("Item %d" % i, "1", "0.50", "7") for i in range(9)]),
            "second currency": invoice(self.data_dir, public_body, [
                line("Design", "10", "99.95", "19", unit="HUR")],
                currencyCode="USD", taxCurrencyCode="EUR", taxExchangeRate="0.9132"),
        }
        out = os.path.join(self.tmp.name, "files")
        os.makedirs(out)
        for fmt in FORMATS:
            paths = []
            for name, inv in invoices.items():
                problems = answer(self.data_dir, "einvoice.Service.Check", inv, fmt)["problems"]
                self.assertEqual(problems, [], "%s as %s" % (name, fmt))
                done = call(self.data_dir, "einvoice.Service.Export", json.dumps([inv, fmt]))
                self.assertTrue(done.stdout.startswith("<?xml"), done.stdout[:200])
                path = os.path.join(out, "%s-%d.xml" % (fmt, inv))
                with open(path, "w", encoding="utf-8") as f:
                    f.write(done.stdout)
                paths.append(path)
            judged = subprocess.run([sys.executable, RULES, "--format", fmt, "--schema", *paths],
                                    capture_output=True, text=True)
            self.assertEqual(judged.returncode, 0, "%s:\n%s%s" % (fmt, judged.stdout, judged.stderr))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = args.program
    unittest.main(argv=[sys.argv[0], *rest])
