#!/usr/bin/env python3
"""Hybrid invoices as the shipped program makes them, with what each must read
back as, worked out by hand.

    program_hybrids.py PROGRAM OUT-DIR

Fills a fresh set of books through `ledgora call`, renders each invoice's
PDF the way Save, Open and e-mail get it, and writes NAME.pdf beside
NAME.expect.json (the form hybrid_check.py reads). Also writes
not-ready.pdf: a Factur-X customer's invoice that is missing what an
e-invoice needs, which must come out a plain archival PDF.
"""

import base64
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LOGO = os.path.join(os.path.dirname(HERE), "testdata", "quadrants_alpha.png")


class Books:
    def __init__(self, program, data_dir):
        self.program, self.data_dir = program, data_dir

    def call(self, op, *args):
        done = subprocess.run([self.program, "--data-dir", self.data_dir, "call", op,
                               *[json.dumps(a) for a in args]],
                              capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"{op}: {done.stderr.strip()}")
        return json.loads(done.stdout) if done.stdout.strip() else None

    def update(self, get, save, **fields):
        record = self.call(get)
        record.update(fields)
        self.call(save, record)


def line(description, quantity, price, rate, category=""):
    return {"description": description, "quantity": quantity, "unitPrice": price,
            "discountPercent": "", "taxLabel": "", "taxRatePercent": rate, "unitCode": "",
            "vatCategory": category}


def fill_business(books):
    books.update("settings.Service.GetCompany", "settings.Service.SaveCompany",
                 name="Nordlicht Design GmbH", email="rechnung@nordlicht.example",
                 phone="+49 40 1234567", addressStreet="Hafenstraße 12", addressPostcode="20457",
                 addressCity="Hamburg", addressCountry="DE", vatId="DE123456789",
                 bankIban="DE89 3704 0044 0532 0130 00", bankBic="COBADEFFXXX", logoPath=LOGO,
                 paymentLinkUrl="https://pay.nordlicht.example/i")
    books.update("settings.Service.GetRegional", "settings.Service.SaveRegional",
                 defaultCurrency="EUR")


def customer(books, **fields):
    base = {"email": "einkauf@kunde.example", "addressStreet": "Markt 1", "addressPostcode": "24103",
            "addressCity": "Kiel", "addressCountry": "DE", "vatId": "DE987654321",
            "buyerReference": "04011000-12345-03", "einvoiceFormat": "facturx"}
    base.update(fields)
    return books.call("customers.Service.Create", base)["id"]


def invoice(books, customer_id, lines):
    return books.call("invoices.Service.Create", {
        "customerId": customer_id, "issueDate": "2027-01-04", "dueDate": "2027-01-18",
        "currencyCode": "EUR", "status": "sent", "lines": lines})["invoice"]["id"]


def render(books, invoice_id, path):
    with open(path, "wb") as f:
        f.write(base64.b64decode(books.call("invoices.Service.RenderPDF", invoice_id)))


# Each: the customer, the lines, a payment, and the figures by hand.
def cases():
    yield ("three-rates", {"name": "Stadt Kiel"},
           [line("Beratung", "2", "150", "19"), line("Fachbuch", "1", "30", "7"),
            line("Versand ins Ausland", "1", "20", "0", "Z")],
           "100.00",
           {"number": "INV-0001", "buyerName": "Stadt Kiel", "lineCount": 3,
            "lineNets": ["300", "30", "20"], "lineTotal": "350", "taxBasisTotal": "350",
            "taxTotal": "59.10", "grandTotal": "409.10", "dueAmount": "309.10",
            "vatBreakdown": [{"category": "S", "rate": "19", "basis": "300", "tax": "57"},
                             {"category": "S", "rate": "7", "basis": "30", "tax": "2.10"},
                             {"category": "Z", "rate": "0", "basis": "20", "tax": "0"}]})
    greek = "Αθηνά Παπαδοπούλου-Καραγιαννοπούλου Αρχιτεκτονικό Γραφείο Θεσσαλονίκης"
    rates = ["19", "7", "19", "7", "19"] * 12
    yield ("three-pages", {"name": greek, "addressLine2": "東京ビル 3階 (東京都千代田区丸の内1-1)"},
           [line(f"Entwurf Teil {n} (Größe ½)", "2", "150", rate)
            for n, rate in enumerate(rates, 1)],
           None,
           {"number": "INV-0002", "buyerName": greek, "lineCount": 60,
            "lineNets": ["300"] * 60, "lineTotal": "18000", "taxBasisTotal": "18000",
            "taxTotal": "2556", "grandTotal": "20556", "dueAmount": "20556",
            "vatBreakdown": [{"category": "S", "rate": "19", "basis": "10800", "tax": "2052"},
                             {"category": "S", "rate": "7", "basis": "7200", "tax": "504"}]})


def make(program, out):
    books = Books(program, os.path.join(out, "books"))
    fill_business(books)
    written = []
    for name, who, lines, paid, expect in cases():
        inv = invoice(books, customer(books, **who), lines)
        if paid:
            books.call("invoices.Service.RecordPayment", inv,
                       {"paymentDate": "2027-01-05", "amount": paid, "method": "bank_transfer",
                        "reference": "", "notes": ""})
        path = os.path.join(out, name + ".pdf")
        render(books, inv, path)
        expect.update(currency="EUR", issueDate="2027-01-04", sellerName="Nordlicht Design GmbH",
                      conformanceLevel="EN 16931")
        with open(os.path.join(out, name + ".expect.json"), "w", encoding="utf-8") as f:
            json.dump(expect, f, ensure_ascii=False)
        written.append(path)
    # No country: readiness refuses the e-invoice, so the PDF carries none.
    unready = customer(books, name="Ohne Land", addressCountry="")
    render(books, invoice(books, unready, [line("Beratung", "1", "100", "19")]),
           os.path.join(out, "not-ready.pdf"))
    return written


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    for p in make(sys.argv[1], sys.argv[2]):
        print(p)
