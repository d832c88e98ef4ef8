"""Credit notes as the shipped program makes them: an invoice credited in
part and then in full through `ledgora call`, what it does to the invoice's
balance, and the refusals a person would see."""

import argparse
import base64
import json
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SHARED = os.path.join(os.path.dirname(SOURCE), "shared", "einvoice")
RULES = os.path.join(SOURCE, "tests", "einvoice", "rules", "einvoice_rules.py")


def call(data_dir, path, *args, ok=True):
    done = subprocess.run([PROGRAM, "--data-dir", data_dir, "call", path, *args],
                          capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
    if ok and done.returncode != 0:
        raise AssertionError("%s failed: %s" % (path, done.stderr))
    return done


def answer(data_dir, path, *args):
    return json.loads(call(data_dir, path, *[json.dumps(a) for a in args]).stdout)


def line(description, quantity, price, rate="", invoice_line=0):
    return {"invoiceLineId": invoice_line, "description": description, "quantity": quantity,
            "unitPrice": price, "discountPercent": "", "taxLabel": "", "taxRatePercent": rate,
            "unitCode": "", "vatCategory": ""}


def credit(invoice_id, full=False, lines=(), issue_date="2027-01-05"):
    return {"invoiceId": invoice_id, "full": full, "issueDate": issue_date, "reason": "",
            "notes": "", "footerOverride": "", "lines": list(lines), "vatExemptions": []}


class CreditOnTheCommandLine(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.books = self.tmp.name + "/books"
        customer = answer(self.books, "customers.Service.Create", {"name": "Acme Ltd"})["id"]
        self.invoice = answer(self.books, "invoices.Service.Create", {
            "customerId": customer, "issueDate": "2027-01-04", "dueDate": "2027-01-18",
            "currencyCode": "EUR", "status": "sent",
            "lines": [{k: v for k, v in line("Design", "2", "50", "20").items()
                       if k != "invoiceLineId"}]})

    def tearDown(self):
        self.tmp.cleanup()

    def balance(self):
        return answer(self.books, "invoices.Service.Get", self.invoice["invoice"]["id"])["invoice"]

    def test_a_partial_then_a_full_credit_bring_the_balance_down_and_the_limit_holds(self):
        invoice_id = self.invoice["invoice"]["id"]
        design = self.invoice["lines"][0]["id"]
        made = answer(self.books, "creditnotes.Service.Create",
                      credit(invoice_id, lines=[line("Design, one day", "1", "50", "20", design)]))
        note = made["creditNote"]
        self.assertEqual((note["number"], note["status"], note["total"]), ("CN-0001", "draft", "60"))
        self.assertEqual((note["invoiceNumber"], note["currencyCode"]), ("INV-0001", "EUR"))
        self.assertEqual(self.balance()["balance"], "120")

        issued = answer(self.books, "creditnotes.Service.Issue", note["id"])
        self.assertEqual(issued["creditNote"]["status"], "issued")
        self.assertEqual((self.balance()["balance"], self.balance()["status"]), ("60", "sent"))

        got = answer(self.books, "creditnotes.Service.Get", note["id"])
        self.assertEqual(got["lines"][0]["invoiceLineId"], design)
        self.assertEqual(got["lines"][0]["lineTotal"], "60")

        refused = call(self.books, "creditnotes.Service.Create",
                       json.dumps(credit(invoice_id, full=True)), ok=False)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("This credit of EUR 120.00 would bring the credits on invoice INV-0001 to "
                      "EUR 180.00, more than the EUR 120.00 it charged.", refused.stderr)

        rest = answer(self.books, "creditnotes.Service.Create",
                      credit(invoice_id, lines=[line("Design, the rest", "1", "50", "20")]))
        answer(self.books, "creditnotes.Service.Issue", rest["creditNote"]["id"])
        self.assertEqual((self.balance()["balance"], self.balance()["status"]), ("0", "paid"))

        final = call(self.books, "creditnotes.Service.Delete", json.dumps(note["id"]), ok=False)
        self.assertIn("An issued credit note is final", final.stderr)
        page = answer(self.books, "creditnotes.Service.ListPage",
                      {"status": "", "customerId": 0, "invoiceId": invoice_id, "search": "inv-0001"},
                      0, 10)
        self.assertEqual([n["number"] for n in page["creditNotes"]], ["CN-0002", "CN-0001"])


class CreditNoteDocuments(unittest.TestCase):
    """An issued credit in full of a Factur-X customer's invoice: its PDF is
    a hybrid the second reader reads back with the credit's figures, and its
    UBL e-invoice passes the official schema and the rules."""

    def test_the_pdf_carries_the_credit_note_and_the_ubl_passes_the_rules(self):
        sys.path.insert(0, os.path.join(SOURCE, "tests", "pdf", "facturx"))
        import hybrid_check  # noqa: E402
        import program_hybrids as ph  # noqa: E402
        with tempfile.TemporaryDirectory() as tmp:
            books = ph.Books(PROGRAM, os.path.join(tmp, "books"))
            ph.fill_business(books)
            who = ph.customer(books, name="Stadt Kiel")
            inv = ph.invoice(books, who, [ph.line("Beratung", "2", "150", "19"),
                                          ph.line("Fachbuch", "1", "30", "7")])
            note = books.call("creditnotes.Service.Create", dict(credit(inv, full=True),
                                                                 reason="Storniert"))
            note_id = note["creditNote"]["id"]
            books.call("creditnotes.Service.Issue", note_id)
            pdf = os.path.join(tmp, "CN-0001.pdf")
            with open(pdf, "wb") as f:
                f.write(base64.b64decode(books.call("creditnotes.Service.RenderPDF", note_id)))
            text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                                  text=True, check=True).stdout
            for want in ("CREDIT NOTE", "CN-0001", "Corrects invoice INV-0001", "Storniert",
                         "TOTAL CREDIT EUR", "389.10"):
                self.assertIn(want, text)
            self.assertNotIn("Scan to pay", text)
            expect = {"number": "CN-0001", "currency": "EUR", "issueDate": "2027-01-05",
                      "buyerName": "Stadt Kiel", "lineCount": 2, "lineTotal": "330",
                      "taxBasisTotal": "330", "taxTotal": "59.10", "grandTotal": "389.10",
                      "dueAmount": "389.10",
                      "vatBreakdown": [{"category": "S", "rate": "19", "basis": "300", "tax": "57"},
                                       {"category": "S", "rate": "7", "basis": "30", "tax": "2.10"}]}
            report = hybrid_check.check_hybrid(pdf, expect)
            self.assertEqual(report.failures, [])
            xml = call(books.data_dir, "einvoice.Service.ExportCreditNote", str(note_id),
                       json.dumps("xrechnung-ubl")).stdout
            self.assertIn("<CreditNote", xml)
            self.assertIn("<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>", xml)
            path = os.path.join(tmp, "CN-0001.xml")
            with open(path, "w", encoding="utf-8") as f:
                f.write(xml)
            schema = ["--schema"] if os.path.isdir(SHARED) else []
            rules = subprocess.run(["/usr/bin/python3", RULES, "--format", "xrechnung-ubl",
                                    *schema, path], capture_output=True, text=True)
            self.assertEqual(rules.returncode, 0, rules.stdout + rules.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = args.program
    unittest.main(argv=[sys.argv[0], *rest])
