"""A new user's first invoice, start to finish, in the real window against the
real backend: a customer, an invoice with three lines, sending, payments, the
PDF through the native save dialog and e-mail to a real SMTP server over TLS."""

import json
import os
import re
import subprocess
import threading
from datetime import date, timedelta
from decimal import ROUND_HALF_UP, Decimal

from harness import (Config, MailServer, Program, answer_save_dialog, expect_equal, run_ledgora,
                     wait_until)
from ui import (button, choose, field, fresh_data_dir, text_on_page, type_into, wait_for_frame,
                wait_for_setup)

SMTP_USER, SMTP_PASSWORD = "northwind", "smtp-secret-for-e2e"

LINES = [
    # description, quantity, unit price, discount %, tax label, tax %
    ("Brand identity workshop", "3", "19.99", "10", "VAT", "15"),
    ("Website hosting (monthly)", "12", "8.325", "0", "VAT", "15"),
    ("Copywriting, landing page", "1.5", "120", "12.5", "", "0"),
]


def cents(value):
    return Decimal(value).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)


def expected_totals():
    """The totals worked out here with Python's decimal module, line by line:
    the subtotal rounded half away from zero, then tax from the rounded subtotal."""
    lines = []
    for _, qty, price, disc, _, rate in LINES:
        subtotal = cents(Decimal(qty) * Decimal(price) * (Decimal(100) - Decimal(disc)) / 100)
        tax = cents(subtotal * Decimal(rate) / 100)
        lines.append((subtotal, tax, subtotal + tax))
    subtotal = sum(l[0] for l in lines)
    tax = sum(l[1] for l in lines)
    return lines, subtotal, tax, subtotal + tax


def shown_amount(program, selector):
    """The decimal figure in the element matching `selector` (its grouping and
    currency code dropped)."""
    text = program.session.execute("const e = document.querySelector(arguments[0]); return e && e.textContent;",
                                   selector)
    assert text, f"nothing shown at {selector}"
    number = re.sub(r"[^0-9.\-]", "", text.replace("\u2212", "-"))
    return Decimal(number)


def totals_shown(program):
    return tuple(shown_amount(program, f"section[aria-label=Totals] [data-field={name}]")
                 for name in ("Subtotal", "Tax", "Total"))


def set_line(program, index, values):
    labels = ("Description", "Quantity", "Unit price", "Discount %", "Tax label", "Tax %")
    for label, value in zip(labels, values):
        element = program.session.find(f"[aria-label='{label}, line {index + 1}']")
        element._req("POST", "/clear", {})
        if value:
            element._req("POST", "/value", {"text": value})


def open_in_sidebar(program, name):
    program.session.find(f"nav[aria-label=Main] a[href='#/{name}']").click()


def wait_for_toast(program, text):
    wait_until(lambda: text_on_page(program, text), 20, f"the notice {text!r}")


def backend_invoice(program, invoice_id):
    got = program.call("invoices.Service.Get", invoice_id)
    expect_equal(got.status, 0, f"invoices.Service.Get ({got.err})")
    return got.json()


def record_payment(program, amount):
    button(program, "Record payment").click()
    wait_until(lambda: program.session.execute("return !!document.querySelector('[role=dialog]');"), 10,
               "the payment dialog")
    type_into(program, "Amount *", amount, clear=True)
    choose(program, "Method", "Bank transfer")
    button(program, "Record payment", within="[role=dialog]").click()
    wait_until(lambda: not program.session.execute("return !!document.querySelector('[role=dialog]');"), 20,
               "the payment dialog to close")


def test_a_new_user_bills_a_customer_takes_payment_and_sends_the_invoice():
    with MailServer(SMTP_USER, SMTP_PASSWORD) as mail:
        os.environ["LEDGORA_TEST_CA_FILE"] = mail.ca
        data_dir = fresh_data_dir("invoicing", (1280, 800))
        documents = os.path.join(Config.work_dir, "Documents")
        os.makedirs(documents, exist_ok=True)
        with Program(data_dir=data_dir, name="invoicing", cwd=documents) as program:
            wait_for_setup(program)
            type_into(program, "Business name *", "Northwind Studio")
            button(program, "Save and continue").click()
            wait_for_frame(program)
            # Mail set up from the command line, as a power user might (the Email tab has its own scenario).
            saved = program.call("email.Service.SaveConfig", {
                "host": "localhost", "port": mail.ports["starttls"], "username": SMTP_USER,
                "password": SMTP_PASSWORD, "encryption": "starttls", "fromName": "Northwind Studio",
                "fromEmail": "billing@northwind.test", "clearPassword": False})
            expect_equal(saved.status, 0, f"saving the mail settings ({saved.err})")

            # A customer through the dialog.
            open_in_sidebar(program, "customers")
            wait_until(lambda: text_on_page(program, "No customers yet."), 15, "the empty customer list")
            button(program, "New customer").click()
            wait_until(lambda: field(program, "Name *"), 10, "the customer dialog")
            type_into(program, "Name *", "Acme Corp")
            type_into(program, "Email", "accounts@acme.test")
            type_into(program, "Default currency *", "eur", clear=True)
            choose(program, "Payment terms *", "30")
            button(program, "Create customer").click()
            wait_for_toast(program, 'Customer "Acme Corp" created')
            customers = program.call("customers.Service.List", {"search": "", "includeArchived": False}).json()
            expect_equal([(c["name"], c["defaultCurrencyCode"], c["paymentTermsDays"]) for c in customers],
                         [("Acme Corp", "EUR", 30)], "customers stored")
            customer_id = customers[0]["id"]
            wait_until(lambda: text_on_page(program, "accounts@acme.test"), 10, "the customer in the list")
            program.screenshot("customer-list")

            # An invoice with three lines; the preview must already equal our own arithmetic.
            open_in_sidebar(program, "invoices")
            wait_until(lambda: button(program, "New invoice"), 10, "the invoice list").click()
            wait_until(lambda: text_on_page(program, "Number is assigned on save."), 15, "the new invoice")
            choose(program, "Customer *", str(customer_id))
            wait_until(lambda: field(program, "Currency *").attribute("value") == "EUR", 10,
                       "the customer's currency")
            issue = field(program, "Issue date *").attribute("value")
            expect_equal(field(program, "Due date *").attribute("value"),
                         (date.fromisoformat(issue) + timedelta(days=30)).isoformat(), "due date from the terms")
            set_line(program, 0, LINES[0])
            for i in (1, 2):
                button(program, "Add line").click()
                set_line(program, i, LINES[i])
            lines, subtotal, tax, total = expected_totals()
            wait_until(lambda: totals_shown(program) == (subtotal, tax, total), 10,
                       f"the preview to show {subtotal} / {tax} / {total}")
            assert text_on_page(program, "Preview. Final totals are worked out on save"), "no preview note"
            program.screenshot("invoice-editor-new")

            button(program, "Save & mark Sent").click()
            wait_for_toast(program, "Invoice INV-0001 created")
            invoice_id = int(wait_until(lambda: re.fullmatch(r".*#/invoices/(\d+)", program.session.url), 10,
                                        "the editor of the saved invoice").group(1))
            stored = backend_invoice(program, invoice_id)
            expect_equal(stored["invoice"]["status"], "sent", "status after Save & mark Sent")
            expect_equal([(Decimal(l["lineSubtotal"]), Decimal(l["lineTax"]), Decimal(l["lineTotal"]))
                          for l in stored["lines"]], lines, "the backend's line figures")
            expect_equal((Decimal(stored["invoice"]["subtotal"]), Decimal(stored["invoice"]["taxTotal"]),
                          Decimal(stored["invoice"]["total"])), (subtotal, tax, total), "the backend's totals")
            wait_until(lambda: not text_on_page(program, "Preview. Final totals"), 10, "the stored totals")
            expect_equal(totals_shown(program), (subtotal, tax, total), "totals shown after saving")

            # A part payment, then the rest: the invoice ends paid.
            part = cents(total / 3)
            record_payment(program, str(part))
            wait_for_toast(program, "Payment recorded against INV-0001")
            after_part = backend_invoice(program, invoice_id)["invoice"]
            expect_equal((after_part["status"], Decimal(after_part["balance"])), ("sent", total - part),
                         "after the part payment")
            expect_equal(shown_amount(program, "section[aria-label=Totals] [data-field=Balance]"), total - part,
                         "balance shown")
            record_payment(program, str(total - part))
            wait_until(lambda: backend_invoice(program, invoice_id)["invoice"]["status"] == "paid", 15,
                       "the invoice to be paid")
            wait_until(lambda: shown_amount(program, "section[aria-label=Totals] [data-field=Balance]") == 0, 10,
                       "a zero balance on screen")
            wait_until(lambda: program.session.execute(
                "return [...document.querySelectorAll('*')].some(e => e.childElementCount === 0"
                " && e.textContent === 'PAID');"), 10, "the PAID badge")
            program.screenshot("invoice-editor-paid")

            # The PDF through the real save dialog, answered from the keyboard.
            target = os.path.join(documents, "Acme invoice 0001.pdf")
            button(program, "Save PDF").click()
            answer_save_dialog("Save invoice PDF", os.path.basename(target))
            wait_for_toast(program, "PDF saved")
            assert text_on_page(program, target), "the saved path is not in the notice"
            check = subprocess.run(["qpdf", "--check", target], capture_output=True, text=True)
            expect_equal(check.returncode, 0, f"qpdf --check ({check.stdout[-300:]})")
            text = subprocess.run(["pdftotext", "-layout", target, "-"], capture_output=True, text=True).stdout
            for expected in ("INV-0001", "Acme Corp", "Northwind Studio", LINES[1][0], f"{total:,.2f}"):
                assert expected in text, f"{expected!r} not in the saved PDF"

            # E-mail to the test server over STARTTLS with the stored password.
            button(program, "Email").click()
            wait_until(lambda: field(program, "To *").attribute("value") == "accounts@acme.test", 10,
                       "the e-mail dialog with the customer's address")
            expect_equal(field(program, "Subject").attribute("value"), "Invoice INV-0001", "subject")
            button(program, "Send", within="[role=dialog]").click()
            wait_for_toast(program, "Invoice sent")
            messages = wait_until(mail.messages, 20, "the message at the mail server")
            expect_equal(len(messages), 1, "messages received")
            record = messages[0]
            assert record["tls"] and record["auth"], f"not sent over TLS with a login: {record['tls']}, {record['auth']}"
            message = record["parsed"]
            expect_equal(message["subject"], "Invoice INV-0001", "subject received")
            expect_equal([a["address"] for a in message["to"]], ["accounts@acme.test"], "recipients")
            assert any(a["filename"] == "INV-0001.pdf" for a in message["attachments"]), message["attachments"]

            # The list shows it paid.
            open_in_sidebar(program, "invoices")
            rows = wait_until(lambda: program.session.execute(
                "return [...document.querySelectorAll('[data-testid=invoice-row]')].map(r =>"
                " [...r.querySelectorAll('td')].map(c => c.textContent));"), 15, "the invoice row")
            expect_equal(len(rows), 1, "rows in the list")
            assert rows[0][0] == "INV-0001" and rows[0][1] == "Acme Corp" and rows[0][6] == "PAID", rows[0]
            program.screenshot("invoice-list")


def test_a_line_typed_but_not_saved_survives_a_payment_recorded_meanwhile():
    data_dir = fresh_data_dir("unsaved-line", (1280, 800))

    def call(path, *args):
        # Nothing runs on this folder yet: the call runs on its own.
        done = run_ledgora("--data-dir", data_dir, "call", path, *[json.dumps(a) for a in args])
        expect_equal(done.status, 0, f"{path} ({done.err})")
        return done.json() if done.out.strip() else None

    call("settings.Service.SaveCompany", {"name": "Northwind Studio"})
    call("settings.Service.MarkOnboardingComplete")
    customer = call("customers.Service.Create", {"name": "Acme Corp", "defaultCurrencyCode": "EUR",
                                                 "paymentTermsDays": 30})
    invoice_id = call("invoices.Service.Create", {
        "customerId": customer["id"], "issueDate": date.today().isoformat(),
        "dueDate": (date.today() + timedelta(days=30)).isoformat(), "currencyCode": "EUR",
        "status": "sent", "notes": "", "footerOverride": "",
        "lines": [{"description": "Retainer", "quantity": "1", "unitPrice": "300",
                   "discountPercent": "0", "taxLabel": "", "taxRatePercent": "0"}]})["invoice"]["id"]

    with Program(data_dir=data_dir, name="unsaved-line") as program:
        wait_for_frame(program)
        program.session.execute("location.hash = arguments[0];", f"#/invoices/{invoice_id}")
        wait_until(lambda: program.session.find("[aria-label='Description, line 1']").attribute("value")
                   == "Retainer", 20, "the saved invoice in the editor")
        button(program, "Add line").click()
        set_line(program, 1, ("Extra revision round", "2", "45", "", "", ""))

        record_payment(program, "100")
        wait_for_toast(program, "Payment recorded against INV-0001")
        wait_until(lambda: shown_amount(program, "section[aria-label=Totals] [data-field=Balance]") == 200, 10,
                   "the new balance on screen")
        expect_equal(program.session.find("[aria-label='Description, line 2']").attribute("value"),
                     "Extra revision round", "the typed line after the payment")
        expect_equal(program.session.find("[aria-label='Quantity, line 2']").attribute("value"), "2",
                     "the typed quantity after the payment")
        expect_equal(len(backend_invoice(program, invoice_id)["lines"]), 1,
                     "lines stored (the typed one is not saved yet)")
