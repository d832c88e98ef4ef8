"""Credit notes as the shipped program makes them: an invoice credited in
part and then in full through `ledgora call`, what it does to the invoice's
balance, and the refusals a person would see."""

import argparse
import json
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None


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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = args.program
    unittest.main(argv=[sys.argv[0], *rest])
